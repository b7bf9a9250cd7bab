#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <cstdio>
#include <optional>

// The few things about files that Linux and Windows do differently, each behind one function.
namespace NativeFile {

// Which file a name leads to, whatever the name: two names of one file (a link, a second hard link, a
// name in other letter case on Windows) have the same id. The device and inode number on Linux; the
// volume serial number and file index on Windows, whose C runtime reports 0 for every inode.
struct FileId
{
    quint64 volume = 0;
    quint64 index = 0;
    bool operator==(const FileId &other) const = default;
};

// The file a path names (links followed); nothing when it does not exist or cannot be asked.
std::optional<FileId> fileId(const QString &path);
// The same for a path in the system's own encoding (see encodeName).
std::optional<FileId> fileId(const QByteArray &encodedPath);
// The file, pipe or console standard output goes to.
std::optional<FileId> standardOutputId();

// A path as the system's calls take it: its bytes on Linux (not always UTF-8 text, so a name from the
// command line is kept as bytes there); UTF-8 on Windows, whose calls take UTF-16 text and every name
// arrives whole as text.
QByteArray encodeName(const QString &path);
QString decodeName(const QByteArray &encodedPath);

// Flushes what was written through file to the disk. False when the system refused.
bool flushToDisk(QFileDevice &file);
// Flushes a folder's names (files made, renamed or removed in it) to the disk. Linux needs it; on
// Windows the file system's own log keeps them, and the renames write through (renameOver).
void flushFolder(const QString &path);

// Renames from to to, replacing a file of that name in one step (POSIX rename; Windows' MoveFileEx,
// whose plain rename refuses an existing target). Empty on success, otherwise the reason.
QString renameOver(const QString &from, const QString &to);

// Whether a file name is one Windows gives to a device in every folder: CON, PRN, AUX, NUL, COM0..COM9
// and LPT0..LPT9 (also with ¹ ² ³), in any letter case, with any extension and with trailing blanks
// ("nul.txt", "COM1 .dat"). A name that holds one is the device, not a file.
bool isWindowsDeviceName(const QString &fileName);
// True when path names such a device on this system: on Windows only.
bool namesDevice(const QString &path);
// The path that opens the device path names ("\\.\NUL" for "C:\out\nul.dat"): Qt would otherwise
// make a file of that name. The path itself where namesDevice is false.
QString devicePath(const QString &path);

// Whether the file system tells names apart by letter case: not on Windows.
Qt::CaseSensitivity nameCase();

// Standard output and input carry bytes as they are: Windows' C runtime otherwise writes every LF of a
// binary file as CR LF.
void setBinary(std::FILE *stream);

} // namespace NativeFile
