// The gateway link's reply handling. The input is a script for a link on a fake port and a virtual
// clock: its first byte sets the scene and starts one of the operations (search and download,
// discovery, commissioning, restart, or nothing: bytes arriving while idle); then each command byte
// either delivers bytes (raw, with a valid CRC appended, or one of the replies the gateway gives),
// lets time pass (pauses under 20 ms keep a frame open, longer ones end it and let timeouts run), or
// stands for the user (a button, the wizard's Cancel, the adapter pulled, another Device list row).
//
// After every step the link is either idle, or waiting with its timer armed, or showing the wizard
// that waits for a service pin: never waiting for something that cannot come. Once the script ends
// and time runs on, every operation ends: no reply awaited, no timer, no data file left open, and
// "Load CFG" and "Discover" enabled again (Discover only once the wizard is closed).

#include "harness.h"

#include "build/data_file.h"
#include "link/link_rig.h"

#include <QFile>

namespace {

const QString kPortError = QStringLiteral("Serial port ttyS0: No such file or directory");

// Reads the script byte by byte; past its end every read gives 0 and the script is over.
struct Script
{
    QByteArrayView bytes;
    qsizetype at = 0;
    bool atEnd() const { return at >= bytes.size(); }
    quint8 next() { return at < bytes.size() ? quint8(bytes[at++]) : 0; }
    QByteArray take(qsizetype n)
    {
        n = qMin(n, bytes.size() - at);
        const QByteArray part = bytes.sliced(at, n).toByteArray();
        at += n;
        return part;
    }
};

// A data file of three records.
const QString &dataFilePath()
{
    static const QString path = [] {
        ConfigHeader header;
        header.bytes[0] = 0x2C;
        header.bytes[12] = 3;
        sealDataLine(header.bytes);
        QList<RegisterRecord> records(3);
        for (int i = 0; i < 3; ++i) {
            for (int b = 0; b < kDataLineSize - 1; ++b)
                records[i].bytes[size_t(b)] = quint8(i * 11 + b);
            sealDataLine(records[i].bytes);
        }
        const QString p = Fuzz::scratchPath(QStringLiteral("link.dat"));
        QFile file(p);
        const QByteArray bytes = dataFileBytes(header, records);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return p;
    }();
    return path;
}

// The replies the gateway gives, for the fuzzer to use without finding each CRC itself.
QByteArray gatewayReply(int kind, quint8 value, const LinkRig &rig)
{
    switch (kind % 10) {
    case 0:
        return versionAnswer(value);
    case 1:
        return lineAck(configLineRegister(rig.link.lineIndex()));
    case 2:
        return servicePinFrame();
    case 3:
        return domainFrame("A1B2C3000000", 23, 45, value % 8);
    case 4:
        return statusFrame(value);
    case 5:
        return bareReply(Fn::WriteMemoryAnswer);
    case 6:
        return bareReply(Fn::SetNodeModeAnswer);
    case 7:
        return bareReply(Fn::SetOnlineAnswer);
    case 8:
        return bareReply(Fn::Restart);
    default: {
        // An exception to the request written last.
        const quint8 fn = rig.port.writes.isEmpty() ? 0 : quint8(rig.port.writes.last().bytes.at(1));
        return exceptionFrame(quint8(fn + Fn::ExceptionFlag), value % 10);
    }
    }
}

void userCommand(int which, LinkRig &rig)
{
    switch (which % 7) {
    case 0:
        rig.link.startDownload();
        break;
    case 1:
        rig.link.startDiscovery();
        break;
    case 2:
        rig.link.startCommissioning();
        break;
    case 3:
        rig.link.restartGateway();
        break;
    case 4:
        if (rig.outlets.wizardShown)
            rig.link.cancelDiscovery();
        break;
    case 5:
        if (rig.port.isOpen() && rig.port.listener)
            rig.port.listener->onPortGone(QStringLiteral("The adapter was unplugged."));
        break;
    default:
        rig.outlets.currentRow = which / 7 % 3;
        break;
    }
}

// Idle, or waiting with the timer armed, or the wizard waiting for a service pin.
QString stuck(const LinkRig &rig)
{
    if (rig.link.isIdle() || rig.timer.isActive() || rig.outlets.wizardShown)
        return {};
    return QStringLiteral("the link waits with no timer armed (operation %1, phase %2)")
        .arg(int(rig.link.operation()))
        .arg(int(rig.link.phase()));
}

QString step(Script &script, LinkRig &rig)
{
    const quint8 command = script.next();
    const int param = command >> 3;
    switch (command & 7) {
    case 0:
    case 7:
        rig.port.push(script.take(param + 1));
        break;
    case 1: {
        QByteArray frame = script.take(param + 1);
        appendCrc(frame);
        rig.port.push(frame);
        break;
    }
    case 2:
        rig.advance(param);
        break;
    case 3:
        rig.advance(qint64(param + 1) * 50);
        break;
    case 4:
        userCommand(param, rig);
        break;
    case 5:
        rig.port.push(gatewayReply(param, script.next(), rig));
        break;
    case 6:
        rig.outlets.answers = {bool(param & 1)};
        break;
    }
    rig.advance(0); // events the step raised (transmit-empty) run before the next one
    return stuck(rig);
}

} // namespace

namespace Fuzz {

QString linkReplies(QByteArrayView input)
{
    Script script {input};
    LinkRig rig;
    ProjectTable &devices = rig.project.deviceList;
    devices.setRow(1, {"U", "Valve", "", "0102030405A6", "", "", "", ""});
    devices.setRow(devices.appendRow(), {"", "Other", "", "", "", "", "", ""});

    const quint8 scene = script.next();
    if (scene & 0x08)
        rig.outlets.dataFilePath = dataFilePath();
    else if (scene & 0x10)
        rig.outlets.dataFilePath = scratchPath(QStringLiteral("no-such.dat"));
    if (scene & 0x20)
        devices.setCell(DevCol::ProgramId, 1, QStringLiteral("90:00:01:02:03:04:05:06"));
    if (scene & 0x40)
        rig.outlets.answers = {false};
    if (scene & 0x80)
        rig.port.openError = kPortError;
    if (scene % 8 < 4)
        userCommand(scene % 8, rig);
    rig.port.openError.clear();
    rig.advance(0);
    QString fault = stuck(rig);

    while (fault.isEmpty() && !script.atEnd())
        fault = step(script, rig);
    if (!fault.isEmpty())
        return fault;

    // Time runs on: every operation ends within a minute (the longest, a failed search, takes 7.2 s).
    for (int i = 0; i < 600 && !rig.link.isIdle() && !rig.outlets.wizardShown; ++i) {
        rig.advance(100);
        fault = stuck(rig);
        if (!fault.isEmpty())
            return fault;
    }
    if (!rig.outlets.wizardShown) {
        if (!rig.link.isIdle())
            return QStringLiteral("operation %1 still runs after a minute").arg(int(rig.link.operation()));
        if (!rig.outlets.discoverEnabled)
            return QStringLiteral("Discover stays disabled");
    }
    if (!rig.outlets.loadCfgEnabled)
        return QStringLiteral("Load CFG stays disabled");
    if (rig.link.dataFileOpen())
        return QStringLiteral("the data file stays open");
    for (const QString &error : rig.outlets.errors)
        if (!error.startsWith(QLatin1String("#E0")) && !error.startsWith(QLatin1String("Serial port ")))
            return QStringLiteral("an error that is neither the link's nor the port's: ") + error;
    return {};
}

} // namespace Fuzz
