// Every link operation on a busy line: another device sends a few bytes every 2 to 60 ms, from
// before the first request on, while the gateway answers (or does not). Each operation ends within
// its bound (LinkBound), measured on the virtual clock: with success where the gateway answers, with
// "#E06" where it does not; and the buttons and the port are as that ending leaves them.

#include "link_rig.h"
#include "support/data_file_maker.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

namespace {

const QString kLoss = QStringLiteral("#E06\r\nLoss of communication with the device KORVEX");
const QString kNotDetected = QStringLiteral("#E06\r\nThe device KORVEX was not detected");
const QString kSuccess = QStringLiteral("Download is successful. Please press the reset pin on KORVEX");
constexpr int kRecords = 6;

enum class Operation { Download, FastDownload, Discovery, Commissioning, Restart };
enum class Fault {
    None,
    DropThird,    // every 3rd request unanswered
    LateThird,    // every 3rd request answered 50 ms after its reply timeout
    DoubleSecond, // every 2nd request answered twice in one block
    DeafAfterSearch,
    Silent,
};

// The line: a gateway that answers every request, and another device that sends three bytes every
// `period` ms. Like korvex-sim's, the other device keeps 40 ms clear of the gateway's answers, so that
// the 20 ms silence that ends a frame can tell them apart; everything else it sends lands anywhere.
struct BusyLine
{
    static constexpr int kClearance = 40;

    BusyLine(LinkRig &linkRig, int chatterPeriod, Fault gatewayFault, qint32 gatewayRate)
        : rig(linkRig)
        , period(chatterPeriod)
        , fault(gatewayFault)
        , probeRate(gatewayRate)
        , random(quint32(chatterPeriod) * 7919u + quint32(fault))
    {
        rig.port.onWrite = [this](const QByteArray &frame) { onRequest(frame); };
        rig.clock.schedule(1, [this] { chatter(); });
    }

    void chatter()
    {
        const qint64 now = rig.clock.now();
        if (pendingReplies > 0 || now < lastReplyAt + kClearance) {
            rig.clock.schedule(std::max<qint64>(1, lastReplyAt + kClearance - now), [this] { chatter(); });
            return;
        }
        QByteArray bytes(3, '\0');
        for (char &b : bytes)
            b = char(random.bounded(256));
        rig.port.push(bytes);
        lastChatterAt = now;
        rig.clock.schedule(period, [this] { chatter(); });
    }

    // The reply goes out `delay` ms from now, and no sooner than the clearance after the last stray bytes.
    void reply(const QByteArray &bytes, qint64 delay)
    {
        ++pendingReplies;
        const qint64 at = std::max(rig.clock.now() + delay, lastChatterAt + kClearance);
        rig.clock.schedule(at - rig.clock.now(), [this, bytes] {
            --pendingReplies;
            lastReplyAt = rig.clock.now();
            rig.port.push(bytes);
        });
    }

    void onRequest(const QByteArray &frame)
    {
        if (frame == versionProbe()) {
            if (fault != Fault::Silent && rig.port.rate == probeRate) {
                reply(versionAnswer(), 2);
                if (servicePinAfter >= 0)
                    reply(servicePinFrame(), servicePinAfter);
            }
            return;
        }
        if (fault == Fault::Silent || fault == Fault::DeafAfterSearch)
            return;
        const int number = ++requests;
        const QByteArray answer = answerTo(frame);
        if (answer.isEmpty() || (fault == Fault::DropThird && number % 3 == 0))
            return;
        if (fault == Fault::LateThird && number % 3 == 0)
            reply(answer, (rig.link.commissioning() ? 1000 : 100) + 50);
        else
            reply(fault == Fault::DoubleSecond && number % 2 == 0 ? answer + answer : answer, 2);
    }

    QByteArray answerTo(const QByteArray &frame)
    {
        const quint8 function = quint8(frame.at(1));
        if (function == Fn::WriteMultipleRegisters && frame.size() == 29) {
            const quint16 reg = quint16(quint8(frame.at(2)) << 8 | quint8(frame.at(3)));
            lines[reg / 10] = frame.mid(7, 20);
            return lineAck(reg);
        }
        switch (function) {
        case Fn::QueryDomain:
            return domainFrame("A1B2C3000000", 23, 45, 3);
        case Fn::QueryStatus:
            return statusFrame(0x02);
        case Fn::WriteMemory:
            return bareReply(Fn::WriteMemoryAnswer);
        case Fn::SetNodeMode:
            return bareReply(frame.size() == 13 ? Fn::SetNodeModeAnswer : Fn::SetOnlineAnswer);
        case Fn::Restart:
            return bareReply(Fn::Restart);
        default:
            return {};
        }
    }

    QByteArray received() const
    {
        QByteArray bytes;
        for (const auto &[index, line] : lines)
            bytes += line;
        return bytes;
    }

    LinkRig &rig;
    const int period;
    const Fault fault;
    const qint32 probeRate;
    QRandomGenerator random;
    qint64 servicePinAfter = -1; // the device's service pin, this long after a probe is answered
    qint64 lastChatterAt = -1000;
    qint64 lastReplyAt = -1000;
    int pendingReplies = 0;
    int requests = 0;
    std::map<int, QByteArray> lines;
};

QString describe(const LinkRig &rig, qint64 took, qint64 bound)
{
    return QStringLiteral("ended after %1 ms (bound %2 ms); status \"%3\"; errors [%4]; %5 frames sent")
        .arg(took)
        .arg(bound)
        .arg(rig.outlets.lastStatus(), rig.outlets.errors.join(QLatin1String(" | ")))
        .arg(rig.port.writes.size());
}

// Runs the clock until the link is idle with no wizard, at most until `limit`. Returns the time taken.
qint64 runToEnd(LinkRig &rig, qint64 limit)
{
    const qint64 start = rig.clock.now();
    while ((!rig.link.isIdle() || rig.outlets.wizardShown) && rig.clock.now() - start <= limit)
        rig.advance(1);
    return rig.clock.now() - start;
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)

class TstLinkBusyLine : public QObject
{
    Q_OBJECT
private slots:
    void operationEndsWithinItsBound_data();
    void operationEndsWithinItsBound();
    void searchAtEachRate_data();
    void searchAtEachRate();
    void boundsAtBothEndsOfTheRates();
    void lostTransmitEventStillEnds();
};

void TstLinkBusyLine::operationEndsWithinItsBound_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("period");
    const QList<std::pair<Operation, const char *>> operations {{Operation::Download, "download"},
                                                                {Operation::FastDownload, "fast download"},
                                                                {Operation::Discovery, "discovery"},
                                                                {Operation::Commissioning, "commissioning"},
                                                                {Operation::Restart, "restart"}};
    const QList<std::pair<Fault, const char *>> faults {{Fault::None, "answers"},
                                                        {Fault::DropThird, "drops every 3rd"},
                                                        {Fault::LateThird, "late every 3rd"},
                                                        {Fault::DoubleSecond, "answers every 2nd twice"},
                                                        {Fault::DeafAfterSearch, "deaf"},
                                                        {Fault::Silent, "silent"}};
    for (const auto &[operation, opName] : operations) {
        for (const auto &[fault, faultName] : faults) {
            for (int period : {2, 4, 10, 20, 30, 60})
                QTest::addRow("%s, gateway %s, chatter every %d ms", opName, faultName, period)
                    << operation << fault << period;
        }
    }
}

void TstLinkBusyLine::operationEndsWithinItsBound()
{
    QFETCH(Operation, operation);
    QFETCH(Fault, fault);
    QFETCH(int, period);
    LinkRig rig;
    BusyLine line(rig, period, fault, 115200);
    rig.project.deviceList.setRow(1, {"U", "Valve", "", "0A1B2C3D4E5F", "", "", "", ""});
    const QString dataPath = QDir::current().filePath(QStringLiteral("busy.dat"));
    const QByteArray data = makeDataFile(dataPath, kRecords);
    rig.outlets.dataFilePath = dataPath;
    rig.outlets.commissionEnabled = operation == Operation::Commissioning;
    rig.advance(7); // the other device has been talking for a while

    const bool answers = fault != Fault::Silent && fault != Fault::DeafAfterSearch;
    qint64 bound = 0;
    QString ending;
    switch (operation) {
    case Operation::Download:
    case Operation::FastDownload:
        rig.link.startDownload(operation == Operation::FastDownload ? DownloadPace::Fast : DownloadPace::Standard);
        bound = LinkBound::downloadMs(0, kRecords + 1);
        ending = fault == Fault::Silent ? kNotDetected : answers ? QString() : kLoss;
        break;
    case Operation::Discovery:
        line.servicePinAfter = 100;
        rig.link.startDiscovery();
        // The wizard's wait is the user's: 100 ms here, and the clearance the pin message keeps.
        bound = LinkBound::searchMs(0) + 100 + BusyLine::kClearance + LinkBound::deviceQueriesMs();
        ending = fault == Fault::Silent ? kNotDetected : answers ? QString() : kLoss;
        break;
    case Operation::Commissioning:
        rig.port.opened = true; // as a discovery leaves it
        rig.link.startCommissioning();
        bound = LinkBound::commissioningMs();
        ending = answers ? QString() : kLoss;
        break;
    case Operation::Restart:
        rig.link.restartGateway();
        bound = LinkBound::restartMs();
        ending = answers ? QString() : kLoss;
        break;
    }
    if (fault == Fault::Silent && operation != Operation::Commissioning && operation != Operation::Restart)
        bound = LinkBound::searchMs(SearchBaudCount - 1); // the search finds nothing
    const qint64 took = runToEnd(rig, bound + 5000);
    const QString seen = describe(rig, took, bound);
    QVERIFY2(took <= bound, qPrintable(seen));
    QVERIFY2(rig.link.isIdle() && !rig.outlets.wizardShown, qPrintable(seen));
    if (ending.isEmpty())
        QVERIFY2(rig.outlets.errors.isEmpty(), qPrintable(seen));
    else
        QVERIFY2(rig.outlets.errors == QStringList {ending}, qPrintable(seen));
    QVERIFY(rig.outlets.loadCfgEnabled);
    QVERIFY(rig.outlets.discoverEnabled);
    QVERIFY(!rig.link.dataFileOpen());

    const bool keepsPort =
        ending.isEmpty() && (operation == Operation::Discovery || operation == Operation::Commissioning);
    QCOMPARE(rig.port.opened, keepsPort);
    if (!ending.isEmpty())
        return;
    switch (operation) {
    case Operation::Download:
    case Operation::FastDownload:
        QCOMPARE(rig.outlets.lastStatus(), kSuccess);
        QCOMPARE(line.received(), data);
        break;
    case Operation::Discovery:
        QCOMPARE(rig.project.deviceList.cell(DevCol::DomainId, 1), QStringLiteral("A1B2C3"));
        QCOMPARE(rig.project.deviceList.cell(DevCol::Mark, 1), QStringLiteral("U"));
        QVERIFY(rig.outlets.commissionEnabled);
        break;
    case Operation::Commissioning:
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Device Valve commission successfully"));
        QVERIFY(!rig.outlets.commissionEnabled);
        break;
    case Operation::Restart:
        QCOMPARE(rig.outlets.informations, QStringList {"KORVEX has been successfully restarted"});
        break;
    }
    // Once the operation has ended, the other device's bytes start nothing.
    const qsizetype writes = rig.port.writes.size();
    rig.advance(3000);
    QCOMPARE(rig.port.writes.size(), writes);
    QVERIFY(rig.link.isIdle());
    QCOMPARE(rig.outlets.errors.size(), ending.isEmpty() ? 0 : 1);
}

// A gateway at each rate of the search, on a line chattering every 4 ms, and one at none: the
// download ends within the bound of a search that finds it at that rate.
void TstLinkBusyLine::searchAtEachRate_data()
{
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<int>("period");
    for (int i = 0; i <= SearchBaudCount; ++i) {
        for (int period : {4, 30}) {
            const QString rate = i < SearchBaudCount ? QString::number(searchBaudRates().at(i)) : QStringLiteral("no");
            QTest::addRow("%s baud, chatter every %d ms", qPrintable(rate), period) << i << period;
        }
    }
}

void TstLinkBusyLine::searchAtEachRate()
{
    QFETCH(int, rateIndex);
    QFETCH(int, period);
    const bool found = rateIndex < SearchBaudCount;
    LinkRig rig;
    BusyLine line(rig, period, found ? Fault::None : Fault::Silent, found ? searchBaudRates().at(rateIndex) : 0);
    const QString dataPath = QDir::current().filePath(QStringLiteral("busy.dat"));
    const QByteArray data = makeDataFile(dataPath, kRecords);
    rig.outlets.dataFilePath = dataPath;
    rig.advance(3);
    rig.link.startDownload();
    const qint64 bound =
        found ? LinkBound::downloadMs(rateIndex, kRecords + 1) : LinkBound::searchMs(SearchBaudCount - 1);
    const qint64 took = runToEnd(rig, bound + 5000);
    const QString seen = describe(rig, took, bound);
    QVERIFY2(took <= bound, qPrintable(seen));
    if (found) {
        QVERIFY2(rig.outlets.errors.isEmpty(), qPrintable(seen));
        QCOMPARE(line.received(), data);
    } else {
        QCOMPARE(rig.outlets.errors, QStringList {kNotDetected});
        // Chatter cannot stretch the search beyond its six probes a rate, one reply timeout apart.
        QCOMPARE(rig.port.writesOf(versionProbe()), 6 * SearchBaudCount);
    }
    QVERIFY(rig.outlets.loadCfgEnabled);
    QVERIFY(!rig.port.opened);
}

// The README's figures: the bounds for a gateway found at 115200 baud and at 1200 baud.
void TstLinkBusyLine::boundsAtBothEndsOfTheRates()
{
    QCOMPARE(LinkTime::replyBoundMs(100, 115200), 123);
    QCOMPARE(LinkTime::replyBoundMs(400, 1200), 687);
    QCOMPARE(LinkBound::searchMs(0), 749);
    QCOMPARE(LinkBound::searchMs(SearchBaudCount - 1), 12215);
    QCOMPARE(LinkBound::downloadLineMs(), 1371);
    QCOMPARE(LinkBound::deviceQueriesMs(), 1494);
    QCOMPARE(LinkBound::commissioningMs(), 18450);
    QCOMPARE(LinkBound::restartMs(), 749);
}

// A port that never reports a frame as sent: each transmission is timed from when the frame must
// have left, and the answers that come after that count as before.
void TstLinkBusyLine::lostTransmitEventStillEnds()
{
    LinkRig rig;
    rig.port.autoTxEmpty = false;
    BusyLine line(rig, 4, Fault::None, 115200);
    const QString dataPath = QDir::current().filePath(QStringLiteral("busy.dat"));
    const QByteArray data = makeDataFile(dataPath, kRecords);
    rig.outlets.dataFilePath = dataPath;
    rig.link.startDownload();
    const qint64 bound = LinkBound::downloadMs(0, kRecords + 1);
    const qint64 took = runToEnd(rig, bound + 5000);
    QVERIFY2(took <= bound && rig.outlets.errors.isEmpty(), qPrintable(describe(rig, took, bound)));
    QCOMPARE(line.received(), data);
}

QTEST_GUILESS_MAIN(TstLinkBusyLine)
#include "tst_link_busy_line.moc"
