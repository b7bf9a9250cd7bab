/*
 * Keeps the recent projects as a string list under one key, in the user's settings or in an INI
 * file named at construction. Each call opens the settings afresh; paths reads the list, drops
 * empty entries and keeps at most kMax, and add and remove edit that list and write it back with
 * sync.
 */
#include "recent_projects.h"

#include "user_settings.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {
const QString kKey = QStringLiteral("RecentProjects");

std::unique_ptr<QSettings> openSettings(const QString &iniPath)
{
    if (!iniPath.isEmpty())
        return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    return userSettings();
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}
} // namespace

RecentProjects::RecentProjects(const QString &iniPath)
    : m_iniPath(iniPath)
{ }

QStringList RecentProjects::paths() const
{
    QStringList list = openSettings(m_iniPath)->value(kKey).toStringList();
    list.removeAll(QString());
    return list.mid(0, kMax);
}

void RecentProjects::add(const QString &path)
{
    const QString entry = absolute(path);
    QStringList list = paths();
    list.removeAll(entry);
    list.prepend(entry);
    store(list.mid(0, kMax));
}

void RecentProjects::remove(const QString &path)
{
    QStringList list = paths();
    // add stores absolute paths, so both the path as given and its absolute form are removed.
    list.removeAll(path);
    list.removeAll(absolute(path));
    store(list);
}

void RecentProjects::store(const QStringList &paths)
{
    auto settings = openSettings(m_iniPath);
    settings->setValue(kKey, paths);
    settings->sync();
}
