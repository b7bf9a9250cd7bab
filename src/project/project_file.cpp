#include "project_file.h"

#include "model/errors.h"
#include "model/outlets.h"
#include "model/project.h"
#include "file_set_writer.h"
#include "model/input_file.h"
#include "model/native_file.h"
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
#include <unistd.h>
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
void clearEditMarks(ProjectTable &table)
{
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.cell(0, r) == Mark::Editing)
            table.setCell(0, r, QString());
}

QByteArray readFile(const QString &path)
{
    const bool settings = path.endsWith(QLatin1String("prj"), Qt::CaseInsensitive);
    return InputFile::read(path, settings ? InputFile::kSettingsMaxBytes : InputFile::kTableMaxBytes);
}

[[noreturn]] void textDamaged(const QString &path, Error why)
{
    throw FileError(Error {.message = ErrorMessage::TextDamaged, .file = shown(path)}.because(std::move(why)));
}

QString readText(const QString &path)
{
    QString text;
    if (std::optional<Error> error = ProjectText::decode(readFile(path), text))
        textDamaged(path, std::move(*error));
    return text;
}

// A table file read into table. The usual file, 8-bit text the same in windows-1252 and Latin-1, is
// read from its bytes directly, without a text twice the file's size in between.
void readTable(const QString &path, ProjectTable &table)
{
    const QByteArray bytes = readFile(path);
    const bool marked =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!marked
        && std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80 && uchar(c) < 0xA0; })) {
        TableText::readLatin1(bytes, table);
        return;
    }
    QString text;
    if (std::optional<Error> error = ProjectText::decode(bytes, text))
        textDamaged(path, std::move(*error));
    TableText::read(text, table);
}

// A save makes names beside each file of the set (hall.sg1.before-save, hall.save-journal): a project
// whose name leaves no room for them could be opened but never saved, so it is refused up front, with
// the reason.
void refuseNameTooLong(const QString &prjPath)
{
    QStringList beside;
    for (const QString &file : ProjectFile::setFileNames(prjPath))
        beside.append(FileSet::backupName(QFileInfo(file).fileName()));
    beside.append(QFileInfo(ProjectFile::journalFileName(prjPath)).fileName());
    QString longestName;
    for (const QString &name : beside)
        if (QFile::encodeName(name).size() > QFile::encodeName(longestName).size())
            longestName = name;
    qsizetype limit = 255;
#ifdef Q_OS_UNIX
    const long folderLimit = ::pathconf(QFile::encodeName(QFileInfo(prjPath).absolutePath()).constData(), _PC_NAME_MAX);
    if (folderLimit > 0)
        limit = folderLimit;
#endif
    if (QFile::encodeName(longestName).size() <= limit)
        return;
    throw FileError(Error {.message = ErrorMessage::ProjectNameTooLong,
                           .otherFile = longestName,
                           .value = QString::number(QFile::encodeName(QFileInfo(prjPath).fileName()).size()),
                           .name = shown(QFileInfo(prjPath).fileName()),
                           .count = limit});
}

// Finishes a save that a crash interrupted, and removes what it left behind.
void recover(const QString &prjPath)
{
    FileSet::recover(ProjectFile::journalFileName(prjPath), ProjectFile::setFileNames(prjPath));
}
} // namespace

QString ProjectFile::tableFileName(const QString &prjPath, int tableNumber)
{
    return basePath(prjPath) + QLatin1String("sg") + QString::number(tableNumber);
}

QString ProjectFile::exportFileName(const QString &prjPath)
{
    return basePath(prjPath) + QLatin1String("csv");
}

QString ProjectFile::dataFileName(const QString &prjPath)
{
    return basePath(prjPath) + QLatin1String("dat");
}

QString ProjectFile::journalFileName(const QString &prjPath)
{
    return basePath(prjPath) + QLatin1String("save-journal");
}

QStringList ProjectFile::setFileNames(const QString &prjPath)
{
    return {prjPath, tableFileName(prjPath, 1), tableFileName(prjPath, 2), exportFileName(prjPath),
            tableFileName(prjPath, 3)};
}

QStringList ProjectFile::ownFileNames(const QString &prjPath)
{
    return setFileNames(prjPath) << journalFileName(prjPath) << ProjectLock::lockFileName(prjPath);
}

void ProjectFile::save(Project &project, const QString &prjPath, const QString &serialPort, IMessageOutlets &outlets)
{
    if (prjPath.isEmpty())
        throw FileError(Error {.message = ErrorMessage::NoProjectNameToSave});
    refuseNameTooLong(prjPath);
    const ProjectLock lock(prjPath);
    recover(prjPath);

    clearEditMarks(project.nvList);
    clearEditMarks(project.projectList);

    // Saving over a project keeps whatever else its settings file holds.
    QString existing;
    if (QFileInfo::exists(prjPath))
        existing = readText(prjPath);
    const StoredSettings settings {serialPort, project.modbusSettings, project.lonSettings};

    // The tables' files are made as they are written, a few hundred kilobytes at a time: a large
    // project's files never stand whole in memory.
    const auto table = [](const ProjectTable &t) {
        return [&t](const FileSet::ByteSink &sink) { TableText::writeChunks(t, sink); };
    };
    std::vector<FileSet::PendingFile> files;
    files.reserve(5);
    files.push_back({prjPath, ProjectText::encode(SettingsText::write(existing, settings))});
    files.push_back({tableFileName(prjPath, 1), {}, table(project.deviceList)});
    files.push_back({tableFileName(prjPath, 2), {}, table(project.nvList)});
    files.push_back({exportFileName(prjPath), {}, [&project](const FileSet::ByteSink &sink) {
                         TableText::writeExportChunks(project.projectList, sink);
                     }});
    files.push_back({tableFileName(prjPath, 3), {}, table(project.projectList)});
    FileSet::write(journalFileName(prjPath), files);

    outlets.setStatusText(QLatin1String("File ") + QFileInfo(prjPath).fileName()
                          + QLatin1String(" saved successfully"));
}

QString ProjectFile::open(Project &project, const QString &prjPath, QString *note)
{
    if (prjPath.isEmpty())
        throw FileError(Error {.message = ErrorMessage::NoProjectNameToOpen});
    const ProjectLock lock = ProjectLock::forReading(prjPath);
    if (note)
        *note = lock.note();
    if (lock.isHeld())
        recover(prjPath);
    else if (QFileInfo::exists(journalFileName(prjPath)))
        throw FileError(Error {.message = ErrorMessage::SaveInterruptedHere,
                               .otherFile = shown(journalFileName(prjPath)),
                               .name = QFileInfo(prjPath).fileName()});
    const StoredSettings settings = SettingsText::read(readText(prjPath));

    // Everything is read into a fresh project first, so a bad file leaves the open project untouched.
    Project loaded;
    readTable(tableFileName(prjPath, 1), loaded.deviceList);
    readTable(tableFileName(prjPath, 2), loaded.nvList);
    readTable(tableFileName(prjPath, 3), loaded.projectList);

    project.modbusSettings = settings.modbus;
    project.lonSettings = settings.lon;
    project.deviceList = std::move(loaded.deviceList);
    project.nvList = std::move(loaded.nvList);
    project.projectList = std::move(loaded.projectList);
    return settings.serialPort;
}

QByteArray ProjectFile::stamp(const QString &prjPath)
{
    // What the file system says of each file, without reading it: a save by another program makes new
    // files (another file id) or writes into them (another change time and size).
    QByteArray stamp;
    for (const QString &path :
         {prjPath, tableFileName(prjPath, 1), tableFileName(prjPath, 2), tableFileName(prjPath, 3)}) {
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
            const NativeFile::FileId id = NativeFile::fileId(path).value_or(NativeFile::FileId {});
            stamp += QByteArray::number(id.volume) + ' ' + QByteArray::number(id.index) + ' '
                + QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch())
                + ' ' + QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch()) + ';';
            continue;
        }
#endif
        stamp += "-;";
    }
    return stamp;
}
