#pragma once

#include <QString>
#include <QStringList>

// The projects opened or saved last, newest first, at most kMax, kept per user (QSettings).
class RecentProjects
{
public:
    static constexpr int kMax = 8;

    // The user's settings of the program; a settings file of its own when iniPath is given.
    explicit RecentProjects(const QString &iniPath = {});

    QStringList paths() const;
    // Puts path (made absolute) first; an entry for the same file moves up, the oldest beyond kMax goes.
    void add(const QString &path);
    void remove(const QString &path);

private:
    void store(const QStringList &paths);

    QString m_iniPath;
};
