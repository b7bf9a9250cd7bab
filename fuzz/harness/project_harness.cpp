// The project file set. The input holds the settings file and the three table files, cut apart at
// kFileSeparator (a part that is not there is a file that is missing). Opening it either fails with
// FileError and leaves the open project untouched, or gives a model; that model saved over the files
// and opened again must give the same model (settings, serial port, every cell), and saving it once
// more must not change a byte.

#include "harness.h"

#include "model/errors.h"
#include "model/outlets.h"
#include "model/project.h"
#include "project/project_file.h"

#include <QDir>
#include <QFile>

#include <iterator>

namespace {

class QuietOutlets : public IMessageOutlets
{
public:
    void showError(const Error &) override { }
    bool askWarning(const QString &) override { return true; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &) override { }
};

const char *const kSuffixes[] = {"prj", "sg1", "sg2", "sg3", "csv"};

// A fresh folder for one file set: the files of an earlier run must not leak into this one.
QString setFolder(const char *name)
{
    const QString folder = Fuzz::scratchPath(QString::fromLatin1(name));
    QDir dir(folder);
    if (dir.exists()) {
        for (const char *suffix : kSuffixes)
            QFile::remove(dir.filePath(QStringLiteral("hall.") + QLatin1String(suffix)));
    } else {
        QDir().mkpath(folder);
    }
    return dir.filePath(QStringLiteral("hall.prj"));
}

bool writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes.data(), bytes.size()) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString tableDifference(const char *name, const ProjectTable &a, const ProjectTable &b)
{
    if (a.rowCount() != b.rowCount())
        return QStringLiteral("%1: %2 rows, then %3").arg(QLatin1String(name)).arg(a.rowCount()).arg(b.rowCount());
    for (int r = 0; r < a.rowCount(); ++r)
        for (int c = 0; c < a.columnCount(); ++c)
            if (a.cell(c, r) != b.cell(c, r))
                return QStringLiteral("%1 cell (%2, %3): \"%4\", then \"%5\"")
                    .arg(QLatin1String(name))
                    .arg(c)
                    .arg(r)
                    .arg(a.cell(c, r), b.cell(c, r));
    return {};
}

QString projectDifference(const Project &a, const Project &b)
{
    if (!(a.modbusSettings == b.modbusSettings))
        return QStringLiteral("the ModBus settings differ");
    if (!(a.lonSettings == b.lonSettings))
        return QStringLiteral("the LON settings differ");
    QString d = tableDifference("Device list", a.deviceList, b.deviceList);
    if (d.isEmpty())
        d = tableDifference("NV list", a.nvList, b.nvList);
    if (d.isEmpty())
        d = tableDifference("Project list", a.projectList, b.projectList);
    return d;
}

// What the window holds before the open: something in every table, settings away from the defaults.
Project openProject()
{
    Project p;
    p.deviceList.setRow(1, {"U", "Boiler", "90:00:A2:41:05:04:04:10", "01A2B3C4D5E6", "", "1", "12", "Hall 3"});
    p.nvList.setRow(1, {"G", "Boiler", "nvoTemp", "0", "R", "SNVT_temp_p", "105", "S16", "2", "1", "-2", "0", "x"});
    p.projectList.setRow(1, {"!",  "Boiler", "nvoTemp", "0",   "R",     "SNVT_temp_p", "105", "S16", "2",   "1",
                             "-2", "0",      "1",       "S16", "INPUT", "0",           "1",   "x1",  "/10", "Temp"});
    p.modbusSettings.isMaster = true;
    p.modbusSettings.baudRateIndex = 7;
    p.lonSettings.domainId = QStringLiteral("ABCDEF");
    return p;
}

} // namespace

namespace Fuzz {

QString projectFiles(QByteArrayView input)
{
    const QString first = setFolder("project-a");
    const QString base = first.chopped(3);
    const QByteArrayView separator(kFileSeparator, sizeof kFileSeparator - 1);
    qsizetype start = 0;
    for (int part = 0; part < 4; ++part) {
        if (start > input.size())
            break; // this file and the ones after it are missing
        qsizetype end = part < 3 ? input.indexOf(separator, start) : -1;
        if (end < 0)
            end = input.size();
        const QString path = part == 0 ? first : base + QStringLiteral("sg%1").arg(part);
        if (!writeFile(path, input.sliced(start, end - start)))
            return QStringLiteral("cannot write %1").arg(path);
        start = end + separator.size();
    }

    Project opened = openProject();
    QString port;
    try {
        port = ProjectFile::open(opened, first);
    } catch (const FileError &e) {
        const QString d = projectDifference(opened, openProject());
        if (!d.isEmpty())
            return QStringLiteral("a failed open changed the project (%1): %2").arg(d, e.message());
        if (!e.message().contains(QLatin1String("hall.")))
            return QStringLiteral("the error names no file: ") + e.message();
        return {};
    }

    // Saved over the files it came from, as the user does: the settings file is updated in place.
    QuietOutlets outlets;
    try {
        ProjectFile::save(opened, first, port, outlets);
    } catch (const KorvexError &e) {
        return QStringLiteral("saving an opened project failed: ") + e.message();
    }
    Project reopened = openProject();
    const QString port2 = ProjectFile::open(reopened, first);
    if (port2 != port)
        return QStringLiteral("serial port \"%1\", then \"%2\"").arg(port, port2);
    const QString d = projectDifference(opened, reopened);
    if (!d.isEmpty())
        return QStringLiteral("save and open changed the model: ") + d;

    // Saving the same model again changes no byte.
    QList<QByteArray> saved;
    for (const char *suffix : kSuffixes)
        saved << readFile(base + QLatin1String(suffix));
    ProjectFile::save(reopened, first, port2, outlets);
    for (int i = 0; i < int(std::size(kSuffixes)); ++i)
        if (readFile(base + QLatin1String(kSuffixes[i])) != saved[i])
            return QStringLiteral("saving the same model again changed hall.%1").arg(QLatin1String(kSuffixes[i]));
    return {};
}

} // namespace Fuzz
