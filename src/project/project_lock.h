#pragma once

#include "model/errors.h"

#include <QString>

#include <chrono>

// The project is in use by another program for longer than we waited. A file fault to the caller
// (korvexctl exits 2), with the holder named in the message.
class LockError : public FileError
{
public:
    using FileError::FileError;
};

// The lock of a project file set: a QLockFile B + "lock" beside the set (B = the project file's path
// without its last three characters). Whoever reads or writes the set holds it, so that no reader
// sees half of one writer's set and half of another's, and two writers cannot mix their sets.
// A lock left by a process that no longer runs on this host is taken over.
//
// Holding is counted per process: a holder that takes the lock again (Save inside a command that
// already holds it for its read-change-write) shares the one lock file.
class ProjectLock
{
public:
    // How long a command waits for another program to finish with the set.
    static constexpr std::chrono::milliseconds kDefaultWait {5000};

    // Takes the lock, waiting up to wait. Throws LockError naming the holder (program, process,
    // host) when it stays taken, or FileError naming the folder when no lock file can be created
    // there.
    explicit ProjectLock(const QString &prjPath, std::chrono::milliseconds wait = kDefaultWait);
    // As above, but a folder where no lock file can be created (read-only media, a full disk) is not
    // an error: the set is read without a lock, since nothing can be written there either; note() says
    // so. A lock file that is not one (a FIFO, a folder, a link, far too large) is refused at once,
    // one with no holder information after a second, each with how to clear it.
    static ProjectLock forReading(const QString &prjPath, std::chrono::milliseconds wait = kDefaultWait);
    ~ProjectLock();
    ProjectLock(ProjectLock &&other) noexcept;
    ProjectLock(const ProjectLock &) = delete;
    ProjectLock &operator=(const ProjectLock &) = delete;
    ProjectLock &operator=(ProjectLock &&) = delete;

    // False for a reading lock that could not be created (see forReading).
    bool isHeld() const { return !m_key.isEmpty(); }
    // Why a reading lock is not held (the folder is read-only, the disk full), for the user; empty
    // when it is held.
    QString note() const { return m_note; }

    static QString lockFileName(const QString &prjPath);

private:
    ProjectLock() = default;
    void acquire(const QString &prjPath, std::chrono::milliseconds wait, bool readOnlyFolderAllowed);

    QString m_key; // the lock file's absolute path; empty when not held
    QString m_note;
};
