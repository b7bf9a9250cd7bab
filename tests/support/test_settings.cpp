// Linked into every test program: the program's user settings (recent projects, the download pace)
// go to an INI file in the test's scratch folder instead of the user's own, on every system (on
// Windows they would otherwise go to the registry).
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {
void keepSettingsInTheScratchFolder()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::current().filePath(QStringLiteral("config")));
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepSettingsInTheScratchFolder)
