#include "file_set_writer.h"

#include "model/errors.h"
#include "model/input_file.h"
#include "model/native_file.h"
#include "model/write_whole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileSet {
namespace {

// Version 2 names the set's files by their bare names; version 1 named absolute paths.
const QByteArray kJournalHeader = "korvex save journal 2";
const QByteArray kOldJournalHeader = "korvex save journal 1";
// A journal names five files: anything much larger is not one.
constexpr qint64 kJournalMaxBytes = 64 * 1024;
const QByteArray kJournalEnd = "end";
const QByteArray kJournalRollback = "rollback";

StepHook &stepHook()
{
    static StepHook hook;
    return hook;
}

void step(const QString &what)
{
    if (stepHook())
        stepHook()(what);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The set's file at path, as an absolute path. A symbolic link is the file replaced, not the one it
// names: a save never writes outside the set's folder.
QString targetOf(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

bool exists(const QString &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), error));
}

void removeFile(const QString &path)
{
    std::error_code error;
    std::filesystem::remove(fsPath(path), error);
}

QString renameOver(const QString &from, const QString &to)
{
    return NativeFile::renameOver(from, to);
}

// Flushes a folder (the names in it) to the disk, so that a power cut after the journal is in place
// cannot find a journal whose files are not.
void syncToDisk(const QString &path)
{
    NativeFile::flushFolder(path);
}

// Why a new file cannot be made at path: the folder's fault when it lets no file be created.
[[noreturn]] void cannotCreate(const QString &target, const QString &made, const QString &reason)
{
    const QString folder = QFileInfo(made).absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw FileError(
            Error {.message = ErrorMessage::ProjectFolderGone, .file = shown(target), .folder = shown(folder)});
    if (!folderInfo.isWritable())
        throw FileError(
            Error {.message = ErrorMessage::ProjectFolderReadOnly, .file = shown(target), .folder = shown(folder)});
    throw FileError(Error {.message = ErrorMessage::ProjectFileNotWritten, .file = shown(target), .detail = reason});
}

struct WriteFailed
{ };

// Writes what produce hands on to made, in full and on disk, or throws naming target.
void writeFile(const QString &target, const QString &made, const std::function<void(const ByteSink &)> &produce,
               std::optional<QFileDevice::Permissions> permissions)
{
    QFile file(made);
    // Unbuffered, so that a write that fails says why (disk full, file too large).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        cannotCreate(target, made, file.errorString());
    bool written = true;
    try {
        produce([&file](QByteArrayView bytes) {
            if (!writeWhole(file, bytes))
                throw WriteFailed();
        });
    } catch (const WriteFailed &) {
        written = false;
    } catch (...) {
        file.close();
        removeFile(made);
        throw;
    }
    if (!written || (permissions && !file.setPermissions(*permissions))) {
        const QString reason = file.errorString();
        file.close();
        removeFile(made);
        throw FileError(
            Error {.message = ErrorMessage::ProjectFileNotWritten, .file = shown(target), .detail = reason});
    }
    NativeFile::flushToDisk(file);
    file.close();
}

void writeFile(const QString &target, const QString &made, const QByteArray &bytes,
               std::optional<QFileDevice::Permissions> permissions)
{
    writeFile(
        target, made, [&bytes](const ByteSink &sink) { sink(bytes); }, permissions);
}

// Whether a second name for target's file may be made: only for a file of one's own, since in a
// folder with the sticky bit (as /tmp has) a name for another user's file could not be removed again.
bool mayLink(const QString &target)
{
#ifdef Q_OS_UNIX
    struct stat info
    { };
    return ::lstat(QFile::encodeName(target).constData(), &info) == 0 && info.st_uid == ::geteuid();
#else
    Q_UNUSED(target);
    return true;
#endif
}

// Keeps the old contents of target at backup: a second name for its file where the file system allows
// (the rename of the new file over target leaves that file as it is), otherwise a copy on disk.
void keepOldContents(const QString &shownTarget, const QString &target, const QString &backup)
{
    removeFile(backup);
    if (QFileInfo(target).isSymLink()) {
        // The link itself is what the save replaces: it is kept as a link.
        std::error_code error;
        std::filesystem::copy_symlink(fsPath(target), fsPath(backup), error);
        if (error)
            throw FileError(Error {.message = ErrorMessage::OldContentsNotKept,
                                   .file = shown(shownTarget),
                                   .detail = QString::fromStdString(error.message())});
        return;
    }
    if (mayLink(target)) {
        std::error_code error;
        std::filesystem::create_hard_link(fsPath(target), fsPath(backup), error);
        if (!error)
            return;
    }
    QFile old(target);
    const auto cannotKeep = [&] {
        throw FileError(Error {
            .message = ErrorMessage::OldContentsNotKept, .file = shown(shownTarget), .detail = old.errorString()});
    };
    if (!old.open(QIODevice::ReadOnly))
        cannotKeep();
    // With the target's permissions, since it may have to take the target's place again.
    writeFile(
        shownTarget, backup,
        [&](const ByteSink &sink) {
            QByteArray chunk(256 * 1024, Qt::Uninitialized);
            for (;;) {
                const qint64 n = old.read(chunk.data(), chunk.size());
                if (n < 0)
                    cannotKeep();
                if (n == 0)
                    return;
                sink(QByteArrayView(chunk.constData(), n));
            }
        },
        QFile(target).permissions());
}

struct Entry
{
    QString target;
    bool existed = false;
};

struct Journal
{
    bool valid = false; // complete: written up to its end line
    bool rollback = false;
    std::vector<Entry> entries;
};

// The journal names each file by its bare name in the journal's own folder, so that it means the same
// set wherever the folder is moved or copied to, and can name nothing outside it.
QByteArray journalBytes(const std::vector<Entry> &entries)
{
    QByteArray bytes = kJournalHeader + '\n';
    for (const Entry &e : entries)
        bytes += (e.existed ? "1 " : "0 ") + QFileInfo(e.target).fileName().toUtf8().toPercentEncoding() + '\n';
    return bytes + kJournalEnd + '\n';
}

[[noreturn]] void refuseJournal(const QString &journalPath, int line, const QString &why)
{
    const QString where =
        line > 0 ? QStringLiteral("File \"%1\", line %2: ").arg(shown(journalPath)).arg(line) : QString();
    throw FileError(where + why
                    + QStringLiteral(". The save journal \"%1\" is refused: nothing was changed. If the project's "
                                     "files are as they should be, remove the journal and open the project again.")
                          .arg(shown(journalPath)));
}

// The journal beside the set, or refused (FileError naming the journal and its line) when it is not
// a regular file of a journal's size, or names anything but a file of the set in its own folder.
// setNames are the set's bare file names.
Journal readJournal(const QString &journalPath, const QStringList &setNames)
{
    Journal journal;
    QByteArray bytes;
    try {
        bytes = InputFile::read(journalPath, kJournalMaxBytes, InputFile::Links::Refused);
    } catch (const FileError &e) {
        refuseJournal(journalPath, 0, e.message());
    }
    const QList<QByteArray> lines = bytes.split('\n');
    const QByteArray header = lines.value(0);
    const bool bareNames = header == kJournalHeader;
    if (!bareNames && header != kOldJournalHeader)
        return journal; // written only in part (or not a journal at all): nothing was put in place
    // A journal cut short by a crash while it was written has no end line: nothing was put in place.
    const qsizetype end = lines.indexOf(kJournalEnd);
    if (end < 0)
        return journal;
    journal.valid = true;
    journal.rollback = lines.value(end + 1) == kJournalRollback;
    const QString folder = QFileInfo(journalPath).absolutePath();
    for (qsizetype i = 1; i < end; ++i) {
        const QByteArray &line = lines[i];
        const int lineNumber = int(i + 1);
        if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ')
            refuseJournal(journalPath, lineNumber, QStringLiteral("the line is not a journal entry"));
        const QString named = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(2)));
        QString name = named;
        if (!bareNames) {
            // An older journal named absolute paths: one in this very folder is taken by its name.
            const QFileInfo info(named);
            name = info.isAbsolute()
                    && QDir::cleanPath(info.absolutePath()).compare(QDir::cleanPath(folder), NativeFile::nameCase())
                        == 0
                ? info.fileName()
                : QString();
        }
        if (name.isEmpty() || !setNames.contains(name, NativeFile::nameCase()))
            refuseJournal(journalPath, lineNumber,
                          QStringLiteral("the journal names \"%1\", which is not a file of the project's set in "
                                         "the journal's folder")
                              .arg(named));
        journal.entries.push_back({QDir(folder).filePath(name), line[0] == '1'});
    }
    return journal;
}

// Marks the journal so that a crash from here on finishes by putting the old contents back.
bool markRollback(const QString &journalPath)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const bool written = file.write(kJournalRollback + '\n') == kJournalRollback.size() + 1;
    NativeFile::flushToDisk(file);
    return written;
}

// Every target gets its old contents back (or goes, when it is new). A target whose .saving file is
// still there was never replaced. Returns what could not be put back: each such target followed by
// where its old contents stay.
QStringList rollBack(const QString &journalPath, const std::vector<Entry> &entries)
{
    QStringList failures;
    for (const Entry &e : entries) {
        if (exists(stagingName(e.target))) {
            removeFile(stagingName(e.target));
        } else if (!e.existed) {
            removeFile(e.target);
        } else if (exists(backupName(e.target))) {
            const QString error = renameOver(backupName(e.target), e.target);
            if (!error.isEmpty())
                failures << shown(e.target) << shown(backupName(e.target));
        }
    }
    if (!failures.isEmpty())
        return failures; // the journal stays, so that the next open tries again
    syncToDisk(QFileInfo(journalPath).absolutePath());
    removeFile(journalPath);
    for (const Entry &e : entries)
        removeFile(backupName(e.target));
    return {};
}

// Puts the remaining new files in place. False when a target could not be replaced.
bool rollForward(const QString &journalPath, const std::vector<Entry> &entries)
{
    for (const Entry &e : entries) {
        if (!exists(stagingName(e.target)))
            continue;
        if (!renameOver(stagingName(e.target), e.target).isEmpty())
            return false;
    }
    syncToDisk(QFileInfo(journalPath).absolutePath());
    removeFile(journalPath);
    for (const Entry &e : entries)
        removeFile(backupName(e.target));
    return true;
}

} // namespace

QString stagingName(const QString &target)
{
    return target + QLatin1String(".saving");
}

QString backupName(const QString &target)
{
    return target + QLatin1String(".before-save");
}

void setStepHook(StepHook hook)
{
    stepHook() = std::move(hook);
}

void write(const QString &journalPath, const std::vector<PendingFile> &files)
{
    std::vector<Entry> entries;
    std::vector<bool> links;
    for (const PendingFile &f : files) {
        const QString target = targetOf(f.path);
        if (NativeFile::namesDevice(target))
            throw FileError(Error {.message = ErrorMessage::ProjectFileNotWritten, .file = shown(f.path)}.because(
                Error {.message = ErrorMessage::DeviceName}));
        const QFileInfo info(target);
        // A symbolic link is replaced by the new file like any other; anything else but a file is refused.
        if (!info.isSymLink() && info.exists() && !info.isFile())
            throw FileError(Error {.message = ErrorMessage::ProjectFileNotWritten, .file = shown(f.path)}.because(
                Error {.message = info.isDir() ? ErrorMessage::IsFolder : ErrorMessage::NotRegularFile}));
        entries.push_back({target, exists(target)});
        links.push_back(info.isSymLink());
    }

    // 1. The new files, in full, beside their targets.
    auto removeStaged = [&](size_t count) {
        for (size_t j = 0; j < count; ++j)
            removeFile(stagingName(entries[j].target));
    };
    for (size_t i = 0; i < files.size(); ++i) {
        try {
            std::optional<QFileDevice::Permissions> permissions;
            if (entries[i].existed && !links[i])
                permissions = QFile(entries[i].target).permissions();
            if (files[i].produce)
                writeFile(files[i].path, stagingName(entries[i].target), files[i].produce, permissions);
            else
                writeFile(files[i].path, stagingName(entries[i].target), files[i].bytes, permissions);
        } catch (...) {
            removeStaged(i);
            throw;
        }
        step(QStringLiteral("staged ") + QFileInfo(files[i].path).fileName());
    }

    // 2. The old contents, kept aside for a failure in step 4.
    auto removeKept = [&](size_t count) {
        for (size_t j = 0; j < count; ++j)
            removeFile(backupName(entries[j].target));
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (!entries[i].existed)
            continue;
        try {
            keepOldContents(files[i].path, entries[i].target, backupName(entries[i].target));
        } catch (...) {
            removeKept(i);
            removeStaged(files.size());
            throw;
        }
        step(QStringLiteral("kept ") + QFileInfo(files[i].path).fileName());
    }

    // The names made so far (the .saving files, the kept old contents) on disk before the journal is.
    QStringList folders;
    for (const Entry &e : entries) {
        const QString folder = QFileInfo(e.target).absolutePath();
        if (!folders.contains(folder)) {
            folders << folder;
            syncToDisk(folder);
        }
    }

    // 3. The journal: from here on the save counts as done.
    try {
        writeFile(journalPath, journalPath, journalBytes(entries), std::nullopt);
    } catch (...) {
        removeKept(files.size());
        removeStaged(files.size());
        throw;
    }
    syncToDisk(QFileInfo(journalPath).absolutePath());
    step(QStringLiteral("journal written"));

    // 4. The new files into place.
    for (size_t i = 0; i < files.size(); ++i) {
        const QString error = renameOver(stagingName(entries[i].target), entries[i].target);
        if (!error.isEmpty()) {
            Error failure {
                .message = ErrorMessage::ProjectFileNotReplaced, .file = shown(files[i].path), .detail = error};
            if (!markRollback(journalPath))
                failure.otherFile = shown(journalPath);
            failure.list = rollBack(journalPath, entries);
            throw FileError(std::move(failure));
        }
        step(QStringLiteral("replaced ") + QFileInfo(files[i].path).fileName());
    }

    // 5. Done: the journal and the old contents go.
    syncToDisk(QFileInfo(journalPath).absolutePath());
    removeFile(journalPath);
    step(QStringLiteral("journal removed"));
    for (size_t i = 0; i < files.size(); ++i) {
        if (!entries[i].existed)
            continue;
        removeFile(backupName(entries[i].target));
        step(QStringLiteral("removed old ") + QFileInfo(files[i].path).fileName());
    }
}

bool recover(const QString &journalPath, const QStringList &paths)
{
    bool acted = false;
    std::vector<Entry> entries;
    QStringList setNames;
    for (const QString &path : paths) {
        entries.push_back({targetOf(path), true});
        setNames << QFileInfo(path).fileName();
    }

    if (exists(journalPath)) {
        acted = true;
        const Journal journal = readJournal(journalPath, setNames);
        if (journal.valid) {
            if (journal.rollback || !rollForward(journalPath, journal.entries)) {
                if (!journal.rollback)
                    markRollback(journalPath);
                const QStringList left = rollBack(journalPath, journal.entries);
                if (!left.isEmpty())
                    throw FileError(
                        Error {.message = ErrorMessage::SaveNotUndone, .otherFile = shown(journalPath), .list = left});
            }
            entries.insert(entries.end(), journal.entries.begin(), journal.entries.end());
        } else {
            // Written only in part: nothing had been put in place yet.
            removeFile(journalPath);
        }
    }
    for (const Entry &e : entries) {
        for (const QString &leftover : {stagingName(e.target), backupName(e.target)}) {
            if (exists(leftover)) {
                acted = true;
                removeFile(leftover);
            }
        }
    }
    return acted;
}

} // namespace FileSet
