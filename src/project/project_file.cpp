#include "project_file.h"

#include "model/errors.h"
#include "model/outlets.h"
#include "model/project.h"
#include "file_set_writer.h"
#include "model/input_file.h"
#include "project_lock.h"
#include "settings_file.h"
#include "table_file.h"
#include "text_codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString basePath(const QString &prjPath)
{
    return prjPath.left(qMax<qsizetype>(0, prjPath.size() - 3));
}

// The edit mark belongs to an editing session, not to the project.
void clearEditMarks(TProjectTable &table)
{
    for (int r = 0; r < table.RowCount(); ++r)
        if (table.Cell(0, r) == Mark::Editing)
            table.SetCell(0, r, QString());
}

QByteArray readFile(const QString &path)
{
    const bool settings = path.endsWith(QLatin1String("prj"), Qt::CaseInsensitive);
    return InputFile::Read(path, settings ? InputFile::kSettingsMaxBytes : InputFile::kTableMaxBytes);
}

QString readText(const QString &path)
{
    QString text, error;
    if (!ProjectText::Decode(readFile(path), text, error))
        throw EFileError(QStringLiteral("File \"%1\", %2").arg(shown(path), error));
    return text;
}

// A table file read into table. The usual file, 8-bit text the same in windows-1252 and Latin-1, is
// read from its bytes directly, without a text twice the file's size in between.
void readTable(const QString &path, TProjectTable &table, TableText::TCellPool &pool)
{
    const QByteArray bytes = readFile(path);
    const bool marked =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!marked
        && std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80 && uchar(c) < 0xA0; })) {
        TableText::ReadLatin1(bytes, table, pool);
        return;
    }
    QString text, error;
    if (!ProjectText::Decode(bytes, text, error))
        throw EFileError(QStringLiteral("File \"%1\", %2").arg(shown(path), error));
    TableText::Read(text, table, pool);
}

// Finishes a save that a crash interrupted, and removes what it left behind.
void recover(const QString &prjPath)
{
    FileSet::Recover(TProjectFile::JournalFileName(prjPath), TProjectFile::SetFileNames(prjPath));
}
} // namespace

QString TProjectFile::TableFileName(const QString &prjPath, int tableNumber)
{
    return basePath(prjPath) + QLatin1String("sg") + QString::number(tableNumber);
}

QString TProjectFile::ExportFileName(const QString &prjPath)
{
    return basePath(prjPath) + QLatin1String("csv");
}

QString TProjectFile::DataFileName(const QString &prjPath)
{
    return basePath(prjPath) + QLatin1String("dat");
}

QString TProjectFile::JournalFileName(const QString &prjPath)
{
    return basePath(prjPath) + QLatin1String("save-journal");
}

QStringList TProjectFile::SetFileNames(const QString &prjPath)
{
    return {prjPath, TableFileName(prjPath, 1), TableFileName(prjPath, 2), ExportFileName(prjPath),
            TableFileName(prjPath, 3)};
}

void TProjectFile::Save(TProject &project, const QString &prjPath, const QString &serialPort, IMessageOutlets &outlets)
{
    if (prjPath.isEmpty())
        throw EFileError(QStringLiteral("Cannot save the project: no file name given"));
    const TProjectLock lock(prjPath);
    recover(prjPath);

    clearEditMarks(project.NvList);
    clearEditMarks(project.ProjectList);

    // Saving over a project keeps whatever else its settings file holds.
    QString existing;
    if (QFileInfo::exists(prjPath))
        existing = readText(prjPath);
    const TStoredSettings settings {serialPort, project.ModbusSettings, project.LonSettings};

    // The tables' files are made as they are written, a few hundred kilobytes at a time: a large
    // project's files never stand whole in memory.
    const auto table = [](const TProjectTable &t) {
        return [&t](const FileSet::TByteSink &sink) { TableText::WriteChunks(t, sink); };
    };
    std::vector<FileSet::TPendingFile> files;
    files.reserve(5);
    files.push_back({prjPath, ProjectText::Encode(SettingsText::Write(existing, settings))});
    files.push_back({TableFileName(prjPath, 1), {}, table(project.DeviceList)});
    files.push_back({TableFileName(prjPath, 2), {}, table(project.NvList)});
    files.push_back({ExportFileName(prjPath), {}, [&project](const FileSet::TByteSink &sink) {
                         TableText::WriteExportChunks(project.ProjectList, sink);
                     }});
    files.push_back({TableFileName(prjPath, 3), {}, table(project.ProjectList)});
    FileSet::Write(JournalFileName(prjPath), files);

    outlets.setStatusText(QLatin1String("File ") + QFileInfo(prjPath).fileName()
                          + QLatin1String(" saved successfully"));
}

QString TProjectFile::Open(TProject &project, const QString &prjPath)
{
    if (prjPath.isEmpty())
        throw EFileError(QStringLiteral("Cannot open the project: no file name given"));
    const TProjectLock lock = TProjectLock::ForReading(prjPath);
    if (lock.isHeld())
        recover(prjPath);
    else if (QFileInfo::exists(JournalFileName(prjPath)))
        throw EFileError(QStringLiteral("Cannot open the project %1: a save of it was interrupted, and it cannot be "
                                        "finished since no file can be made in its folder (journal \"%2\")")
                             .arg(QFileInfo(prjPath).fileName(), shown(JournalFileName(prjPath))));
    const TStoredSettings settings = SettingsText::Read(readText(prjPath));

    // Everything is read into a fresh project first, so a bad file leaves the open project untouched.
    // The tables share one pool of cell texts: NV names, device names and descriptions recur in them.
    TProject loaded;
    TableText::TCellPool pool;
    readTable(TableFileName(prjPath, 1), loaded.DeviceList, pool);
    readTable(TableFileName(prjPath, 2), loaded.NvList, pool);
    readTable(TableFileName(prjPath, 3), loaded.ProjectList, pool);

    project.ModbusSettings = settings.modbus;
    project.LonSettings = settings.lon;
    project.DeviceList = std::move(loaded.DeviceList);
    project.NvList = std::move(loaded.NvList);
    project.ProjectList = std::move(loaded.ProjectList);
    return settings.serialPort;
}

QByteArray TProjectFile::Stamp(const QString &prjPath)
{
    // What the file system says of each file, without reading it: a save by another program makes new
    // files (another file id) or writes into them (another change time and size).
    QByteArray stamp;
    for (const QString &path :
         {prjPath, TableFileName(prjPath, 1), TableFileName(prjPath, 2), TableFileName(prjPath, 3)}) {
#ifdef Q_OS_UNIX
        struct stat info
        { };
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            stamp += QByteArray::number(qulonglong(info.st_dev)) + ' ' + QByteArray::number(qulonglong(info.st_ino))
                + ' ' + QByteArray::number(qlonglong(info.st_size)) + ' '
                + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.'
                + QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + ' '
                + QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.'
                + QByteArray::number(qlonglong(info.st_ctim.tv_nsec)) + ';';
            continue;
        }
#else
        const QFileInfo info(path);
        if (info.isFile()) {
            stamp += QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch())
                + ' ' + QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch()) + ';';
            continue;
        }
#endif
        stamp += "-;";
    }
    return stamp;
}
