// XIF import into a project with one device. Whatever the file holds, the import either runs to its
// end, stops with a message before changing the NV list, or throws KorvexError with the NV list as it
// was; rows of other devices are never touched.

#include "harness.h"

#include "import/xif_importer.h"
#include "model/errors.h"
#include "model/outlets.h"
#include "model/project.h"

#include <QFile>

namespace {

class QuietOutlets : public IMessageOutlets
{
public:
    void showError(const Error &error) override { errors.append(error.text()); }
    bool askWarning(const QString &) override { return answer; }
    void showInformation(const QString &) override { }
    void setStatusText(const QString &text) override { status = text; }

    QStringList errors;
    QString status;
    bool answer = true;
};

// The type table every run uses: the one shipped with the tool.
const QString &fixedSnvtPath()
{
    static const QString path = [] {
        const QString target = Fuzz::scratchPath(QStringLiteral("SNVT.csv"));
        QFile::remove(target);
        QFile::copy(QStringLiteral(KORVEX_SOURCE_DIR "/SNVT.csv"), target);
        return target;
    }();
    return path;
}

bool sameTable(const ProjectTable &a, const ProjectTable &b)
{
    if (a.rowCount() != b.rowCount())
        return false;
    for (int r = 0; r < a.rowCount(); ++r)
        if (a.row(r) != b.row(r))
            return false;
    return true;
}

} // namespace

namespace Fuzz {

QString xifImport(QByteArrayView input)
{
    Project project;
    project.deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("Dev"));
    // One row of another device stays first in the NV list whatever happens.
    project.nvList.setRow(1, {"", "Other", "nvoKeep", "7", "R", "SNVT_temp", "39", "S16", "2", "1", "-2", "0", ""});
    // The input's length decides whether the device already has a Program ID and how a mismatch
    // warning is answered, so both paths are reached without changing the file's own bytes.
    if (input.size() % 3 == 1)
        project.deviceList.setCell(DevCol::ProgramId, 1, QStringLiteral("80:00:0A:51:0C:04:04:10"));
    QuietOutlets outlets;
    outlets.answer = input.size() % 2 == 0;

    const ProjectTable nvBefore = project.nvList;
    const ProjectTable devicesBefore = project.deviceList;
    const QStringList lines = splitXifLines(decodeXifBytes(input.toByteArray()));
    XifImporter importer(project, outlets);
    bool finished = false;
    try {
        finished = importer.import(lines, QStringLiteral("fuzz.xif"), 1, fixedSnvtPath());
    } catch (const KorvexError &e) {
        if (!sameTable(project.nvList, nvBefore))
            return QStringLiteral("a malformed record left the NV list changed: ") + e.message();
        if (!e.message().startsWith(QLatin1String("fuzz.xif, line ")))
            return QStringLiteral("the error does not name the file and line: ") + e.message();
        return {};
    }

    const ProjectTable &nv = project.nvList;
    if (!finished) {
        if (!sameTable(nv, nvBefore))
            return QStringLiteral("an import stopped with a message changed the NV list");
        if (outlets.errors.isEmpty() && outlets.answer)
            return QStringLiteral("an import stopped without a message");
        return {};
    }
    if (outlets.status != QLatin1String("File fuzz.xif uploaded successfully"))
        return QStringLiteral("status text after an import: ") + outlets.status;
    if (nv.row(1) != nvBefore.row(1))
        return QStringLiteral("the other device's NV row changed");
    if (nv.rowCount() - 1 > XifImporter::kMaxNvRows)
        return QStringLiteral("the NV list grew past its limit: %1 rows").arg(nv.rowCount() - 1);
    for (int r = 2; r < nv.rowCount(); ++r) {
        if (nv.cell(NvCol::DeviceName, r) != QLatin1String("Dev"))
            return QStringLiteral("NV row %1 belongs to \"%2\"").arg(r).arg(nv.cell(NvCol::DeviceName, r));
        const QString access = nv.cell(NvCol::Access, r);
        if (access != QLatin1String("R") && access != QLatin1String("W"))
            return QStringLiteral("NV row %1 has Access \"%2\"").arg(r).arg(access);
        if (nv.isBlankRow(r))
            return QStringLiteral("blank NV row %1 left behind").arg(r);
    }
    const QString pid = project.deviceList.cell(DevCol::ProgramId, 1);
    if (pid != lines.value(4))
        return QStringLiteral("the device's Program ID is \"%1\" after the import").arg(pid);
    for (int c = 0; c < DevCol::Count; ++c)
        if (c != DevCol::ProgramId && project.deviceList.cell(c, 1) != devicesBefore.cell(c, 1))
            return QStringLiteral("the import changed Device list column %1").arg(c);
    if (project.deviceList.rowCount() != devicesBefore.rowCount())
        return QStringLiteral("the import changed the Device list's row count");
    return {};
}

} // namespace Fuzz
