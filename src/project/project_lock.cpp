#include "project_lock.h"

#include "model/native_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QThread>

#include <map>
#include <memory>

namespace {
constexpr int kRetryMs = 20;

struct HeldLock
{
    std::unique_ptr<QLockFile> file;
    int count = 0;
};

QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

std::map<QString, HeldLock> &registry()
{
    static std::map<QString, HeldLock> held;
    return held;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

QString ProjectLock::lockFileName(const QString &prjPath)
{
    return prjPath.left(qMax<qsizetype>(0, prjPath.size() - 3)) + QLatin1String("lock");
}

ProjectLock::ProjectLock(const QString &prjPath, std::chrono::milliseconds wait)
{
    acquire(prjPath, wait, false);
}

ProjectLock ProjectLock::forReading(const QString &prjPath, std::chrono::milliseconds wait)
{
    ProjectLock lock;
    lock.acquire(prjPath, wait, true);
    return lock;
}

ProjectLock::ProjectLock(ProjectLock &&other) noexcept
    : m_key(std::exchange(other.m_key, QString()))
{ }

void ProjectLock::acquire(const QString &prjPath, std::chrono::milliseconds wait, bool readOnlyFolderAllowed)
{
    const QString key = QFileInfo(lockFileName(prjPath)).absoluteFilePath();
    const QString folder = QFileInfo(key).absolutePath();
    // The files of a set share their name: when one names a Windows device, every one does.
    if (NativeFile::namesDevice(key))
        throw FileError(QStringLiteral("Cannot use the project %1: %2")
                            .arg(shown(QFileInfo(prjPath).fileName()), NativeFile::deviceNameReason()));
    if (!QFileInfo(folder).isDir()) {
        if (readOnlyFolderAllowed)
            return; // the read names the missing file
        throw FileError(QStringLiteral("Cannot use the project %1: the folder \"%2\" does not exist")
                            .arg(shown(QFileInfo(prjPath).fileName()), shown(folder)));
    }
    QMutexLocker guard(&registryMutex());
    HeldLock &held = registry()[key];
    if (held.count > 0) {
        ++held.count;
        m_key = key;
        return;
    }
    held.file = std::make_unique<QLockFile>(key);
    // A holder that still runs keeps its lock however long it takes; only one that is gone loses it.
    held.file->setStaleLockTime(0);
    // Tried often rather than with QLockFile's growing pauses, so that a program that saves again and
    // again still lets a waiting one in.
    QElapsedTimer clock;
    clock.start();
    while (!held.file->tryLock(0) && held.file->error() == QLockFile::LockFailedError && clock.elapsed() < wait.count())
        QThread::msleep(kRetryMs);
    if (held.file->isLocked()) {
        held.count = 1;
        m_key = key;
        return;
    }
    const QLockFile::LockError error = held.file->error();
    qint64 pid = 0;
    QString host, program;
    const bool known = held.file->getLockInfo(&pid, &host, &program);
    registry().erase(key);
    const QString project = shown(QFileInfo(prjPath).fileName());
    if (error == QLockFile::LockFailedError) {
        const QString holder = known ? QStringLiteral("%1 (process %2 on host %3)").arg(program).arg(pid).arg(host)
                                     : QStringLiteral("another program");
        throw LockError(QStringLiteral("The project %1 is in use by %2: it still was after %3 s of waiting. "
                                       "Try again when that program has finished, or close the project there. "
                                       "Lock file: \"%4\"")
                            .arg(project, holder)
                            .arg(double(wait.count()) / 1000.0)
                            .arg(shown(key)));
    }
    if (readOnlyFolderAllowed && error == QLockFile::PermissionError)
        return;
    throw FileError(
        error == QLockFile::PermissionError
            ? QStringLiteral("Cannot use the project %1: no file can be created in the folder \"%2\" (permission to "
                             "write in the folder is missing), so the project's lock file \"%3\" cannot be made")
                  .arg(project, shown(folder), shown(key))
            : QStringLiteral("Cannot use the project %1: its lock file \"%2\" cannot be made in the folder \"%3\"")
                  .arg(project, shown(key), shown(folder)));
}

ProjectLock::~ProjectLock()
{
    if (m_key.isEmpty())
        return;
    QMutexLocker guard(&registryMutex());
    auto it = registry().find(m_key);
    if (it == registry().end())
        return;
    if (--it->second.count == 0) {
        it->second.file->unlock();
        registry().erase(it);
    }
}
