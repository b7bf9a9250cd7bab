// A configuration data file, read the two ways the tool reads one: `korvexctl dump` and the download.
// The dump succeeds exactly when every line is sound and the header's record count matches, and
// prints one line per sound record. The download, against a gateway that acknowledges every line,
// sends every line unchanged and in order when the dump succeeds (and the line count fits in 16 bits),
// and nothing at all otherwise (the corrupted-file error naming the first bad line), and ends idle with "Load CFG" enabled,
// the port closed and the file released.

#include "harness.h"

#include "build/data_file.h"
#include "cli_capture.h"
#include "link/link_rig.h"

#include <QFile>

namespace {

QString checkDump(const QString &path, QByteArrayView input)
{
    Fuzz::CapturedOut.clear();
    Fuzz::CapturedErr.clear();
    const int code = cmdDump({QStringLiteral("dump"), path});
    const DataFileContents contents = parseDataFile(input.toByteArray());
    if ((code == Exit::Ok) != !contents.error)
        return QStringLiteral("dump exits %1 for a file with error \"%2\"")
            .arg(code)
            .arg(contents.error ? contents.error->text() : QString());
    if (contents.error && Fuzz::CapturedErr.size() != 1)
        return QStringLiteral("dump reported %1 errors").arg(Fuzz::CapturedErr.size());
    const qsizetype expected = (contents.header.isEmpty() ? 0 : 1) + contents.records.size();
    if (Fuzz::CapturedOut.size() != expected)
        return QStringLiteral("dump printed %1 texts for %2 sound lines").arg(Fuzz::CapturedOut.size()).arg(expected);
    if (!contents.error && input.size() != kDataLineSize * (contents.records.size() + 1))
        return QStringLiteral("a sound file of %1 bytes with %2 records")
            .arg(input.size())
            .arg(contents.records.size());
    return {};
}

QString checkDownload(const QString &path, QByteArrayView input)
{
    LinkRig rig;
    ScriptedGateway gateway(rig);
    rig.outlets.dataFilePath = path;
    rig.link.startDownload();
    for (int i = 0; i < 20000 && !rig.link.isIdle(); ++i)
        rig.advance(50);
    rig.advance(1000);

    // What the download should have sent: every line in order when the whole file is sound (as
    // `korvexctl dump` finds it) and its line count fits in 16 bits; else nothing.
    const DataFileContents contents = parseDataFile(input.toByteArray());
    const bool corrupted = contents.error.has_value();
    const bool tooMany = !corrupted && contents.records.size() + 1 > 0xFFFF;
    QList<QByteArray> expected;
    for (qsizetype i = 0; !corrupted && !tooMany && i <= contents.records.size(); ++i) {
        const QByteArray line = i == 0 ? contents.header : contents.records.at(i - 1);
        FrameBuffer tx;
        buildConfigLine(tx, quint16(i), reinterpret_cast<const quint8 *>(line.constData()));
        expected << tx.bytes();
    }
    QList<QByteArray> sent;
    for (const Write &w : rig.port.writes)
        if (w.bytes != versionProbe())
            sent << w.bytes;
    if (sent != expected)
        return QStringLiteral("the download sent %1 lines where %2 were due").arg(sent.size()).arg(expected.size());

    const QStringList &errors = rig.outlets.errors;
    if (corrupted) {
        const QString text = QStringLiteral("#E03\r\nData file 'fuzz.dat' is corrupted at ")
            + (contents.error->message == ErrorMessage::DataFileBad && contents.error->cause
                   ? contents.error->cause->body()
                   : contents.error->body());
        if (errors != QStringList {text})
            return QStringLiteral("a bad file gave the errors: ") + errors.join(QLatin1String(" | "));
    } else if (tooMany) {
        if (errors.size() != 1 || !errors.first().startsWith(QLatin1String("#E08\r\n")))
            return QStringLiteral("a file of 65535 records gave the errors: ") + errors.join(QLatin1String(" | "));
    } else {
        if (!errors.isEmpty())
            return QStringLiteral("a sound download gave the errors: ") + errors.join(QLatin1String(" | "));
        if (rig.outlets.lastStatus() != QLatin1String("Download is successful. Please press the reset pin on KORVEX"))
            return QStringLiteral("a sound download ended with the status: ") + rig.outlets.lastStatus();
    }
    if (rig.link.dataFileOpen())
        return QStringLiteral("the data file is still open");
    if (!rig.outlets.loadCfgEnabled)
        return QStringLiteral("Load CFG stays disabled");
    if (rig.port.isOpen())
        return QStringLiteral("the port stays open");
    if (!rig.link.isIdle())
        return QStringLiteral("the link is not idle after the download");
    return {};
}

} // namespace

namespace Fuzz {

QString dataFile(QByteArrayView input)
{
    const QString path = scratchPath(QStringLiteral("fuzz.dat"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(input.data(), input.size()) != input.size())
            return QStringLiteral("cannot write the scratch file");
    }
    QString fault = checkDump(path, input);
    if (fault.isEmpty())
        fault = checkDownload(path, input);
    return fault;
}

} // namespace Fuzz
