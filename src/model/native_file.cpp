/*
 * Puts the Linux and Windows differences in file handling behind one set of functions, chosen at
 * compile time by Q_OS_WIN. File ids come from stat on Linux, and on Windows from an opened
 * handle's volume serial and file index. On Windows the text-path overload does the work and the
 * byte-path one decodes into it; on Linux it is the other way round. deviceStem is built on both
 * systems, so isWindowsDeviceName answers anywhere.
 */
#include "native_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <filesystem>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace NativeFile {

namespace {
// A file name as Windows matches it against its device names: without folder, drive, extension and
// trailing blanks.
QStringView deviceStem(QStringView path)
{
    // With no separator, both searches give -1, so slash + 1 is 0 and the whole path is kept.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QStringView stem = path.sliced(slash + 1);
    // A drive prefix is dropped only when no separator came before it: "C:nul" gives "nul".
    if (slash < 0 && stem.size() >= 2 && stem[1] == QLatin1Char(':'))
        stem = stem.sliced(2);
    // Cut at the first dot, so "nul.tar.gz" gives "nul"; then trailing blanks go, so "COM1 .dat"
    // gives "COM1".
    if (const qsizetype dot = stem.indexOf(QLatin1Char('.')); dot >= 0)
        stem = stem.first(dot);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    return stem;
}
} // namespace

#ifdef Q_OS_WIN
namespace {
std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

std::optional<FileId> idOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info {};
    // A failed CreateFileW gives INVALID_HANDLE_VALUE and GetStdHandle can give null; both count
    // as no id.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    // The two 32-bit halves of the file index make one 64-bit index.
    return FileId {info.dwVolumeSerialNumber, quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}
} // namespace

std::optional<FileId> fileId(const QString &path)
{
    // A device name is refused before CreateFileW, so asking for an id never opens a device.
    if (path.isEmpty() || namesDevice(path))
        return std::nullopt;
    // No access asked for: the file may be open elsewhere, even for writing. A folder needs the flag.
    const HANDLE handle = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const std::optional<FileId> id = idOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return id;
}

std::optional<FileId> standardOutputId()
{
    // A console or a pipe has no file id: only a file can be named by a path as well.
    return idOfHandle(GetStdHandle(STD_OUTPUT_HANDLE));
}

QByteArray encodeName(const QString &path)
{
    return path.toUtf8();
}

QString decodeName(const QByteArray &encodedPath)
{
    return QString::fromUtf8(encodedPath);
}

bool flushToDisk(QFileDevice &file)
{
    return file.handle() >= 0 && _commit(file.handle()) == 0;
}

void flushFolder(const QString &)
{ }

QString renameOver(const QString &from, const QString &to)
{
    // MOVEFILE_WRITE_THROUGH makes the move return only once it is on disk, so flushFolder has
    // nothing to do here.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return QString();
    return qt_error_string(int(GetLastError()));
}

bool namesDevice(const QString &path)
{
    return isWindowsDeviceName(path);
}

QString devicePath(const QString &path)
{
    // For "C:\out\nul.dat" the stem is "nul", giving "\\.\NUL".
    return namesDevice(path) ? QStringLiteral("\\\\.\\") + deviceStem(path).toString().toUpper() : path;
}

Qt::CaseSensitivity nameCase()
{
    return Qt::CaseInsensitive;
}

void setBinary(std::FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

#else

std::optional<FileId> fileId(const QString &path)
{
    // Goes through the byte overload so that stat sees the name's bytes as the system stores them.
    return fileId(encodeName(path));
}

std::optional<FileId> standardOutputId()
{
    struct stat info = {};
    if (::fstat(STDOUT_FILENO, &info) != 0)
        return std::nullopt;
    return FileId {quint64(info.st_dev), quint64(info.st_ino)};
}

QByteArray encodeName(const QString &path)
{
    return QFile::encodeName(path);
}

QString decodeName(const QByteArray &encodedPath)
{
    return QFile::decodeName(encodedPath);
}

bool flushToDisk(QFileDevice &file)
{
    return file.handle() >= 0 && ::fsync(file.handle()) == 0;
}

void flushFolder(const QString &path)
{
    // The folder is opened read-only just to fsync it; a folder that cannot be opened is passed
    // over without an error.
    const int fd = ::open(encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString renameOver(const QString &from, const QString &to)
{
    std::error_code error;
    // The error_code form reports a failure instead of throwing; the encoded bytes pass into
    // std::string unchanged.
    std::filesystem::rename(std::filesystem::path(encodeName(from).toStdString()),
                            std::filesystem::path(encodeName(to).toStdString()), error);
    return error ? QString::fromStdString(error.message()) : QString();
}

bool namesDevice(const QString &)
{
    return false;
}

QString devicePath(const QString &path)
{
    return path;
}

Qt::CaseSensitivity nameCase()
{
    return Qt::CaseSensitive;
}

void setBinary(std::FILE *)
{ }

#endif

std::optional<FileId> fileId(const QByteArray &encodedPath)
{
#ifdef Q_OS_WIN
    return fileId(decodeName(encodedPath));
#else
    struct stat info = {};
    // stat follows links, so a link and its target give the same id; an empty path fails without a
    // call.
    if (encodedPath.isEmpty() || ::stat(encodedPath.constData(), &info) != 0)
        return std::nullopt;
    return FileId {quint64(info.st_dev), quint64(info.st_ino)};
#endif
}

bool isWindowsDeviceName(const QString &fileName)
{
    const QStringView base = deviceStem(fileName);
    static const std::array<QLatin1String, 6> kWhole = {QLatin1String("CON"),    QLatin1String("PRN"),
                                                        QLatin1String("AUX"),    QLatin1String("NUL"),
                                                        QLatin1String("CONIN$"), QLatin1String("CONOUT$")};
    for (const QLatin1String &name : kWhole)
        if (base.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    // COM and LPT take exactly one trailing character, so "COM10" is an ordinary name.
    if (base.size() != 4)
        return false;
    const QStringView stem = base.first(3);
    if (stem.compare(QLatin1String("COM"), Qt::CaseInsensitive) != 0
        && stem.compare(QLatin1String("LPT"), Qt::CaseInsensitive) != 0)
        return false;
    const char16_t digit = base[3].unicode();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

} // namespace NativeFile
