#pragma once

#include "byte_sink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// The one rule for a file the tools write outside the project's set (the configuration data file,
// the point list, the register map's pictures, the report):
//  - a file of the project (protectedFiles: the set, its journal and its lock), also when named
//    through a link or by a second name, is refused: nothing is written (FileError, korvexctl exit 2);
//  - a device or a FIFO is written in place (its reader, or the device, is what the bytes are for),
//    as is whatever this process's standard output is; on Windows a name it keeps for a device (NUL,
//    COM1, with any extension, in any folder) is that device;
//  - a folder is refused;
//  - anything else is replaced whole through a temporary file beside it renamed over it, so that a
//    reader never sees half of it and a failure leaves the old one; a symbolic link at that name is
//    replaced, never written through.
// The name is used byte for byte as given (nativePath: the bytes the operating system gets, see
// NativeFile::encodeName). Two names of one file are told by their file id; on Windows names that
// differ only in letter case are one.
namespace OutputFile {

// The file of protectedFiles that nativePath names, or an empty text.
QString protectedFileAt(const QByteArray &nativePath, const QStringList &protectedFiles);

// Writes bytes under the rule above. shownPath is the name in messages. Throws FileError naming the
// file and why.
void write(const QByteArray &nativePath, const QString &shownPath, const QByteArray &bytes,
           const QStringList &protectedFiles = {});
void write(const QString &path, const QByteArray &bytes, const QStringList &protectedFiles = {});

// A file written under the rule above in pieces as they are made, so that a large output is never
// held whole: the target is refused or opened at once (the same errors as write()), the bytes go out
// in pieces of about 64 KiB, and a replaced file takes its place only at commit(). Destroyed without
// commit() (an error, Cancelled, a kill), it leaves the old file as it was and no temporary file;
// a device or a FIFO keeps what it already got.
class Stream : public IByteSink
{
public:
    Stream(const QByteArray &nativePath, const QString &shownPath, const QStringList &protectedFiles = {});
    explicit Stream(const QString &path, const QStringList &protectedFiles = {});
    ~Stream() override;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Throws FileError naming the file and why.
    void write(QByteArrayView bytes) override;
    // Writes what is held and puts the file in place. Throws FileError.
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> m_state;
};

// True when nativePath is what this process writes its standard output to (/dev/stdout, the file
// or pipe the shell redirected it to).
bool isStandardOutput(const QByteArray &nativePath);

} // namespace OutputFile
