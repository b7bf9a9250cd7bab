#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Writing a set of files as one: after a failure, or a crash at any moment, the set is found either
// wholly old or wholly new.
//
// A save goes in steps:
//  1. each new file is written in full and flushed to disk beside its target as <target>.saving;
//  2. each existing target's contents are kept beside it as <target>.before-save: a second name (hard
//     link) for the target's file, which the rename in step 4 leaves untouched, or a copy where the
//     file system has no hard links. They serve only to put the old set back after a failed rename;
//     the folder is flushed with the journal, so the names are on disk before the save counts as done;
//  3. the journal (a small file naming every target) is written and flushed: from here on the save
//     counts as done;
//  4. each <target>.saving is renamed over its target;
//  5. the journal is removed, then the .before-save copies.
// Should a rename fail in step 4, the journal is marked "rollback" and the targets get their old
// contents back. Recover() finishes what a crash interrupted: with a journal it renames the remaining
// .saving files into place (or, when marked "rollback", puts the old contents back); without one,
// nothing had been put in place and the leftovers are removed.
namespace FileSet {

// Hands the bytes of a file on, a piece at a time.
using ByteSink = std::function<void(QByteArrayView)>;

struct PendingFile
{
    QString path;
    QByteArray bytes;
    // When set, the file's bytes are what this hands to its sink (instead of bytes): a large file is
    // written as it is made, never held whole in memory.
    std::function<void(const ByteSink &)> produce = {};
};

// Writes the set. journalPath is where the journal goes (beside the set). Throws FileError naming the
// file or the folder that failed and why; the set is then as it was.
void write(const QString &journalPath, const std::vector<PendingFile> &files);

// Brings a set whose save was interrupted back to one whole state and removes what the save left
// behind. paths are the set's files (symbolic links are followed). Returns true when something had to
// be done. Throws FileError when the interrupted save cannot be finished (for example the folder has
// become read-only): the set is then left for a later attempt, journal included.
bool recover(const QString &journalPath, const QStringList &paths);

// Names of the files a save makes beside a target.
QString stagingName(const QString &target);
QString backupName(const QString &target);

// Test seam: called after each step of Write() with a short description ("staged hall.sg1",
// "journal written", "replaced hall.sg1", ...), so that a drill can end the process there.
using StepHook = std::function<void(const QString &step)>;
void setStepHook(StepHook hook);

} // namespace FileSet
