#include "file_set_writer.h"

#include "model/errors.h"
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

const QByteArray kJournalHeader = "korvex save journal 1";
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

// Where the bytes of a file of the set go: a symbolic link is followed to the file it names.
QString resolveTarget(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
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
        throw FileError(QStringLiteral("Cannot write file \"%1\": the folder \"%2\" does not exist")
                            .arg(shown(target), shown(folder)));
    if (!folderInfo.isWritable())
        throw FileError(QStringLiteral("Cannot write file \"%1\": no file can be created in the folder \"%2\" "
                                       "(permission to write in the folder is missing)")
                            .arg(shown(target), shown(folder)));
    throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(shown(target), reason));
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
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(shown(target), reason));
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
    return ::stat(QFile::encodeName(target).constData(), &info) == 0 && info.st_uid == ::geteuid();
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
    if (mayLink(target)) {
        std::error_code error;
        std::filesystem::create_hard_link(fsPath(target), fsPath(backup), error);
        if (!error)
            return;
    }
    QFile old(target);
    const auto cannotKeep = [&] {
        throw FileError(QStringLiteral("Cannot write file \"%1\": its old contents cannot be kept aside: %2")
                            .arg(shown(shownTarget), old.errorString()));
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

QByteArray journalBytes(const std::vector<Entry> &entries)
{
    QByteArray bytes = kJournalHeader + '\n';
    for (const Entry &e : entries)
        bytes += (e.existed ? "1 " : "0 ") + e.target.toUtf8().toPercentEncoding("/\\:") + '\n';
    return bytes + kJournalEnd + '\n';
}

Journal readJournal(const QString &path)
{
    Journal journal;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return journal;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kJournalHeader)
        return journal;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line == kJournalEnd) {
            journal.valid = true;
            journal.rollback = lines.value(i + 1) == kJournalRollback;
            return journal;
        }
        if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ')
            return journal;
        journal.entries.push_back({QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(2))), line[0] == '1'});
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
// still there was never replaced. Returns what could not be put back.
QString rollBack(const QString &journalPath, const std::vector<Entry> &entries)
{
    QString failures;
    for (const Entry &e : entries) {
        if (exists(stagingName(e.target))) {
            removeFile(stagingName(e.target));
        } else if (!e.existed) {
            removeFile(e.target);
        } else if (exists(backupName(e.target))) {
            const QString error = renameOver(backupName(e.target), e.target);
            if (!error.isEmpty())
                failures += QStringLiteral("; the old contents of \"%1\" are in \"%2\"")
                                .arg(shown(e.target), shown(backupName(e.target)));
        }
    }
    if (!failures.isEmpty())
        return failures; // the journal stays, so that the next open tries again
    syncToDisk(QFileInfo(journalPath).absolutePath());
    removeFile(journalPath);
    for (const Entry &e : entries)
        removeFile(backupName(e.target));
    return QString();
}

// Puts the remaining new files in place. Returns the first target that could not be replaced, with
// the reason, or an empty text.
QString rollForward(const QString &journalPath, const std::vector<Entry> &entries)
{
    for (const Entry &e : entries) {
        if (!exists(stagingName(e.target)))
            continue;
        const QString error = renameOver(stagingName(e.target), e.target);
        if (!error.isEmpty())
            return QStringLiteral("\"%1\": %2").arg(shown(e.target), error);
    }
    syncToDisk(QFileInfo(journalPath).absolutePath());
    removeFile(journalPath);
    for (const Entry &e : entries)
        removeFile(backupName(e.target));
    return QString();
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
    for (const PendingFile &f : files) {
        const QString target = resolveTarget(f.path);
        if (NativeFile::namesDevice(target))
            throw FileError(
                QStringLiteral("Cannot write file \"%1\": %2").arg(shown(f.path), NativeFile::deviceNameReason()));
        const QFileInfo info(target);
        if (info.exists() && !info.isFile())
            throw FileError(
                QStringLiteral("Cannot write file \"%1\": %2")
                    .arg(shown(f.path),
                         info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file")));
        entries.push_back({target, info.exists()});
    }

    // 1. The new files, in full, beside their targets.
    auto removeStaged = [&](size_t count) {
        for (size_t j = 0; j < count; ++j)
            removeFile(stagingName(entries[j].target));
    };
    for (size_t i = 0; i < files.size(); ++i) {
        try {
            std::optional<QFileDevice::Permissions> permissions;
            if (entries[i].existed)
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
            QString reason = error;
            if (!markRollback(journalPath))
                reason += QStringLiteral("; the journal \"%1\" cannot be marked").arg(shown(journalPath));
            reason += rollBack(journalPath, entries);
            throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(shown(files[i].path), reason));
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
    for (const QString &path : paths)
        entries.push_back({resolveTarget(path), true});

    if (exists(journalPath)) {
        acted = true;
        const Journal journal = readJournal(journalPath);
        if (journal.valid) {
            QString failure = journal.rollback ? QString() : rollForward(journalPath, journal.entries);
            if (journal.rollback || !failure.isEmpty()) {
                if (!journal.rollback)
                    markRollback(journalPath);
                const QString left = rollBack(journalPath, journal.entries);
                if (!left.isEmpty())
                    throw FileError(QStringLiteral("An interrupted save of the project cannot be undone%1. The "
                                                   "journal \"%2\" stays until it can.")
                                        .arg(left, shown(journalPath)));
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
