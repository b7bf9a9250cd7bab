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
#include <QTemporaryFile>

#include <filesystem>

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

// Writes every byte, or returns false. A write that stores only part of the bytes is not an error
// to the system; the next one, for the rest, fails with the reason.
bool writeWhole(QFileDevice &file, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The old contents of a file of the set, kept beside it while the new set is put in place, so that
// the file can be put back should a later file of the set fail to go in place.
class TOldContents
{
public:
    TOldContents() = default;
    TOldContents(const TOldContents &) = delete;
    TOldContents &operator=(const TOldContents &) = delete;
    ~TOldContents()
    {
        if (!m_backup.isEmpty() && !m_backupNeeded)
            QFile::remove(m_backup);
    }

    // False, with the reason, when the old contents cannot be kept.
    bool keep(const QString &path, QString &reason)
    {
        const QFileInfo info(path);
        // The set's files are replaced where a symbolic link points, so their old contents are kept there.
        m_target = info.isSymLink() ? info.symLinkTarget() : path;
        if (!QFileInfo::exists(m_target))
            return true;
        m_existed = true;
        QFile old(m_target);
        if (!old.open(QIODevice::ReadOnly)) {
            reason = old.errorString();
            return false;
        }
        QTemporaryFile copy(m_target + QLatin1String(".old-XXXXXX"));
        copy.setAutoRemove(false);
        if (!copy.open()) {
            reason = copy.errorString();
            return false;
        }
        m_backup = copy.fileName();
        while (!old.atEnd()) {
            const QByteArray chunk = old.read(1 << 20);
            if (old.error() != QFileDevice::NoError) {
                reason = old.errorString();
                return false;
            }
            if (copy.write(chunk) != chunk.size()) {
                reason = copy.errorString();
                return false;
            }
        }
        if (!copy.flush() || !copy.setPermissions(old.permissions())) {
            reason = copy.errorString();
            return false;
        }
        return true;
    }

    // Puts the old contents back in place, or removes the file when there was none. Returns an empty
    // text, or says where the old contents stay when they cannot be put back.
    QString restore()
    {
        if (!m_existed) {
            QFile::remove(m_target);
            return {};
        }
        std::error_code error;
        std::filesystem::rename(fsPath(m_backup), fsPath(m_target), error);
        if (!error) {
            m_backup.clear();
            return {};
        }
        m_backupNeeded = true;
        return QStringLiteral("; the old contents of \"%1\" are in \"%2\"").arg(shown(m_target), shown(m_backup));
    }

private:
    QString m_target;
    QString m_backup;
    bool m_existed = false;
    bool m_backupNeeded = false;
};

// Every file is first written in full beside its target, and the old contents of each target are
// kept beside it. Only then are the new files put in place, one after another; should one of them
// fail to go in place, the ones before it get their old contents back. So a failure at any point
// leaves the set wholly old, none of its files half written.
void writeAll(const std::vector<TPendingFile> &files)
{
    std::vector<std::unique_ptr<QSaveFile>> staged;
    for (const TPendingFile &f : files) {
        auto file = std::make_unique<QSaveFile>(f.path);
        // Unbuffered, so that a write that fails says why (disk full, file too large).
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            writeFailed(f.path, file->errorString());
        // A short write onto a full disk must not be committed as if it were the whole file.
        if (!writeWhole(*file, f.bytes)) {
            const QString reason = file->errorString();
            file->cancelWriting();
            writeFailed(f.path, reason);
        }
        staged.push_back(std::move(file));
    }
    std::vector<std::unique_ptr<TOldContents>> kept;
    for (const TPendingFile &f : files) {
        kept.push_back(std::make_unique<TOldContents>());
        QString reason;
        if (!kept.back()->keep(f.path, reason))
            writeFailed(f.path, QStringLiteral("its old contents cannot be kept aside: ") + reason);
    }
    for (size_t i = 0; i < staged.size(); ++i) {
        if (staged[i]->commit())
            continue;
        QString reason = staged[i]->errorString();
        for (size_t j = 0; j < i; ++j)
            reason += kept[j]->restore();
        writeFailed(files[i].path, reason);
    }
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

void TProjectFile::Save(TProject &project, const QString &prjPath, const QString &serialPort, IMessageOutlets &outlets)
{
    clearEditMarks(project.NvList);
    clearEditMarks(project.ProjectList);

    // Saving over a project keeps whatever else its settings file holds.
    QString existing;
    if (QFileInfo::exists(prjPath))
        existing = readText(prjPath);
    const TStoredSettings settings {serialPort, project.ModbusSettings, project.LonSettings};

    const std::vector<TPendingFile> files {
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
