#include "project_file.h"

#include "model/errors.h"
#include "model/outlets.h"
#include "model/project.h"
#include "settings_file.h"
#include "table_file.h"
#include "text_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <vector>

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\": %2").arg(shown(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file \"%1\": %2").arg(shown(path), file.errorString()));
    return bytes;
}

QString readText(const QString &path)
{
    QString text, error;
    if (!ProjectText::Decode(readFile(path), text, error))
        throw EFileError(QStringLiteral("File \"%1\", %2").arg(shown(path), error));
    return text;
}

struct TPendingFile
{
    QString path;
    QByteArray bytes;
};

[[noreturn]] void writeFailed(const QString &path, const QString &reason)
{
    throw EFileError(QStringLiteral("Cannot write file \"%1\": %2").arg(shown(path), reason));
}

// Every file is first written in full beside its target; only when all of them are complete are they
// put in place, one after another. A failure while writing leaves the whole set as it was; a failure
// while putting a file in place leaves the files before it new and the rest old, none half written.
void writeAll(const std::vector<TPendingFile> &files)
{
    std::vector<std::unique_ptr<QSaveFile>> staged;
    for (const TPendingFile &f : files) {
        auto file = std::make_unique<QSaveFile>(f.path);
        if (!file->open(QIODevice::WriteOnly))
            writeFailed(f.path, file->errorString());
        // A short write onto a full disk must not be committed as if it were the whole file.
        if (file->write(f.bytes) != f.bytes.size() || !file->flush()) {
            const QString reason = file->errorString();
            file->cancelWriting();
            writeFailed(f.path, reason);
        }
        staged.push_back(std::move(file));
    }
    for (size_t i = 0; i < staged.size(); ++i)
        if (!staged[i]->commit())
            writeFailed(files[i].path, staged[i]->errorString());
}
} // namespace

TDialogPreset ProjectDialogPreset(const QString &lastChosen, const QString &currentDir)
{
    const QFileInfo last(lastChosen);
    if (!lastChosen.isEmpty() && last.suffix().compare(QLatin1String("prj"), Qt::CaseInsensitive) == 0)
        return {last.path(), last.fileName()};
    return {currentDir + QLatin1String("/Projects"), QString()};
}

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

void TProjectFile::Save(TProject &project, const QString &prjPath, const QString &serialPort,
                        IMessageOutlets &outlets)
{
    clearEditMarks(project.NvList);
    clearEditMarks(project.ProjectList);

    // Saving over a project keeps whatever else its settings file holds.
    QString existing;
    if (QFileInfo::exists(prjPath))
        existing = readText(prjPath);
    const TStoredSettings settings{serialPort, project.ModbusSettings, project.LonSettings};

    const std::vector<TPendingFile> files{
        {prjPath, ProjectText::Encode(SettingsText::Write(existing, settings))},
        {TableFileName(prjPath, 1), ProjectText::Encode(TableText::Write(project.DeviceList))},
        {TableFileName(prjPath, 2), ProjectText::Encode(TableText::Write(project.NvList))},
        {ExportFileName(prjPath), ProjectText::Encode(TableText::WriteExport(project.ProjectList))},
        {TableFileName(prjPath, 3), ProjectText::Encode(TableText::Write(project.ProjectList))},
    };
    writeAll(files);

    outlets.setStatusText(QLatin1String("File ") + QFileInfo(prjPath).fileName()
                          + QLatin1String(" saved successfully"));
}

QString TProjectFile::Open(TProject &project, const QString &prjPath)
{
    const TStoredSettings settings = SettingsText::Read(readText(prjPath));

    // Everything is read into a fresh project first, so a bad file leaves the open project untouched.
    TProject loaded;
    TableText::Read(readText(TableFileName(prjPath, 1)), loaded.DeviceList);
    TableText::Read(readText(TableFileName(prjPath, 2)), loaded.NvList);
    TableText::Read(readText(TableFileName(prjPath, 3)), loaded.ProjectList);

    project.ModbusSettings = settings.modbus;
    project.LonSettings = settings.lon;
    project.DeviceList = std::move(loaded.DeviceList);
    project.NvList = std::move(loaded.NvList);
    project.ProjectList = std::move(loaded.ProjectList);
    return settings.serialPort;
}
