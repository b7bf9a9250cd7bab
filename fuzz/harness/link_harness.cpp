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
struct TScript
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
const QString &DataFilePath()
{
    static const QString path = [] {
        TConfigHeader header;
        header.bytes[0] = 0x2C;
        header.bytes[12] = 3;
        SealDataLine(header.bytes);
        QList<TRegisterRecord> records(3);
        for (int i = 0; i < 3; ++i) {
            for (int b = 0; b < kDataLineSize - 1; ++b)
                records[i].bytes[size_t(b)] = quint8(i * 11 + b);
            SealDataLine(records[i].bytes);
        }
        const QString p = Fuzz::ScratchPath(QStringLiteral("link.dat"));
        QFile file(p);
        const QByteArray bytes = DataFileBytes(header, records);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return p;
    }();
    return path;
}

// The replies the gateway gives, for the fuzzer to use without finding each CRC itself.
QByteArray GatewayReply(int kind, quint8 value, const LinkRig &rig)
{
    switch (kind % 10) {
    case 0:
        return VersionAnswer(value);
    case 1:
        return LineAck(ConfigLineRegister(rig.link.LineIndex()));
    case 2:
        return ServicePinFrame();
    case 3:
        return DomainFrame("A1B2C3000000", 23, 45, value % 8);
    case 4:
        return StatusFrame(value);
    case 5:
        return BareReply(Fn::WriteMemoryAnswer);
    case 6:
        return BareReply(Fn::SetNodeModeAnswer);
    case 7:
        return BareReply(Fn::SetOnlineAnswer);
    case 8:
        return BareReply(Fn::Restart);
    default: {
        // An exception to the request written last.
        const quint8 fn = rig.port.writes.isEmpty() ? 0 : quint8(rig.port.writes.last().bytes.at(1));
        return ExceptionFrame(quint8(fn + Fn::ExceptionFlag), value % 10);
    }
    }
}

void UserCommand(int which, LinkRig &rig)
{
    switch (which % 7) {
    case 0:
        rig.link.StartDownload();
        break;
    case 1:
        rig.link.StartDiscovery();
        break;
    case 2:
        rig.link.StartCommissioning();
        break;
    case 3:
        rig.link.RestartGateway();
        break;
    case 4:
        if (rig.outlets.wizardShown)
            rig.link.CancelDiscovery();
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
QString Stuck(const LinkRig &rig)
{
    if (rig.link.IsIdle() || rig.timer.isActive() || rig.outlets.wizardShown)
        return {};
    return QStringLiteral("the link waits with no timer armed (operation %1, phase %2)")
        .arg(int(rig.link.Operation()))
        .arg(int(rig.link.Phase()));
}

QString Step(TScript &script, LinkRig &rig)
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
        AppendCrc(frame);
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
        UserCommand(param, rig);
        break;
    case 5:
        rig.port.push(GatewayReply(param, script.next(), rig));
        break;
    case 6:
        rig.outlets.answers = {bool(param & 1)};
        break;
    }
    rig.advance(0); // events the step raised (transmit-empty) run before the next one
    return Stuck(rig);
}

} // namespace

namespace Fuzz {

QString LinkReplies(QByteArrayView input)
{
    TScript script {input};
    LinkRig rig;
    TProjectTable &devices = rig.project.DeviceList;
    devices.SetRow(1, {"U", "Valve", "", "0102030405A6", "", "", "", ""});
    devices.SetRow(devices.AppendRow(), {"", "Other", "", "", "", "", "", ""});

    const quint8 scene = script.next();
    if (scene & 0x08)
        rig.outlets.dataFilePath = DataFilePath();
    else if (scene & 0x10)
        rig.outlets.dataFilePath = ScratchPath(QStringLiteral("no-such.dat"));
    if (scene & 0x20)
        devices.SetCell(DevCol::ProgramId, 1, QStringLiteral("90:00:01:02:03:04:05:06"));
    if (scene & 0x40)
        rig.outlets.answers = {false};
    if (scene & 0x80)
        rig.port.openError = kPortError;
    if (scene % 8 < 4)
        UserCommand(scene % 8, rig);
    rig.port.openError.clear();
    rig.advance(0);
    QString fault = Stuck(rig);

    while (fault.isEmpty() && !script.atEnd())
        fault = Step(script, rig);
    if (!fault.isEmpty())
        return fault;

    // Time runs on: every operation ends within a minute (the longest, a failed search, takes 7.2 s).
    for (int i = 0; i < 600 && !rig.link.IsIdle() && !rig.outlets.wizardShown; ++i) {
        rig.advance(100);
        fault = Stuck(rig);
        if (!fault.isEmpty())
            return fault;
    }
    if (!rig.outlets.wizardShown) {
        if (!rig.link.IsIdle())
            return QStringLiteral("operation %1 still runs after a minute").arg(int(rig.link.Operation()));
        if (!rig.outlets.discoverEnabled)
            return QStringLiteral("Discover stays disabled");
    }
    if (!rig.outlets.loadCfgEnabled)
        return QStringLiteral("Load CFG stays disabled");
    if (rig.link.DataFileOpen())
        return QStringLiteral("the data file stays open");
    for (const QString &error : rig.outlets.errors)
        if (!error.startsWith(QLatin1String("#E0")) && !error.startsWith(QLatin1String("Serial port ")))
            return QStringLiteral("an error that is neither the link's nor the port's: ") + error;
    return {};
}

} // namespace Fuzz
