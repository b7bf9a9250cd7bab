// The QSerialPort adapter against korvex-sim on a real pty: transmit-empty only after the frame's
// wire time, a vanished port reported once, and open failures that say what to do.

#include "support/sim_process.h"

#include "link/framing.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <unistd.h>

namespace {

// One listener callback and when it came, in milliseconds on the recorder's clock; the wire-time
// test compares the first event's time against the frame's transmit time.
struct Event
{
    QString kind;
    qint64 atMs;
};

// Keeps every callback in arrival order and gathers all received bytes, so each test can check
// both the sequence of events and the complete reply after the fact.
class Recorder : public ISerialPortListener
{
public:
    explicit Recorder(QtSerialPort &port)
        : m_port(port)
    {
        // The clock starts here, but transmitEmptyAfterTheWireTime restarts it just before
        // writing, so its times count from the write and not from the setup.
        clock.start();
    }
    void onReceive(qint64 bytesWaiting) override
    {
        events.append({QStringLiteral("receive"), clock.elapsed()});
        // Reading exactly the reported count and appending lets checkFrame see a whole reply even
        // when it arrives in several pieces.
        received += m_port.read(bytesWaiting);
    }
    void onTransmitEmpty() override { events.append({QStringLiteral("transmit-empty"), clock.elapsed()}); }
    void onPortGone(const QString &reason) override
    {
        events.append({QStringLiteral("gone"), clock.elapsed()});
        reasons.append(reason);
        // Because the port is closed inside the first report, any further gone callback would be a
        // second report, which vanishedPortIsReportedOnce counts.
        m_port.close(); // as the link does
    }
    QStringList kinds() const
    {
        QStringList list;
        for (const Event &e : events)
            list << e.kind;
        return list;
    }

    QElapsedTimer clock;
    QList<Event> events;
    QByteArray received;
    QStringList reasons;

private:
    QtSerialPort &m_port;
};

// The same eight bytes that korvexctl's trace shows as its version probe; its size sets the wire
// time worked out below.
const QByteArray kProbe = QByteArray::fromHex("0004FFFF0001303F");

} // namespace

class TstLinkQtPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void transmitEmptyAfterTheWireTime_data();
    void transmitEmptyAfterTheWireTime();
    void vanishedPortIsReportedOnce();
    void openFailuresSayWhy_data();
    void openFailuresSayWhy();
    void portInUseIsNotAPermissionProblem();
    void accessErrorNamesAGroupOnlyWhereJoiningHelps_data();
    void accessErrorNamesAGroupOnlyWhereJoiningHelps();
    void closeLetsWrittenBytesLeave();
    void oneShotTimerFiresOnce();

private:
    QTemporaryDir m_dir;
};

void TstLinkQtPort::init()
{
    if (!QFileInfo(korvexBinary("korvex-sim")).isExecutable())
        QSKIP("korvex-sim is not built");
}

void TstLinkQtPort::transmitEmptyAfterTheWireTime_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("1200") << 1200;
    QTest::newRow("9600") << 9600;
    QTest::newRow("115200") << 115200;
}

void TstLinkQtPort::transmitEmptyAfterTheWireTime()
{
    QFETCH(int, baud);
    SimProcess sim(m_dir.path());
    QtSerialPort port;
    port.setPortName(sim.start({"--baud", QString::number(baud)}));
    Recorder recorder(port);
    port.setListener(&recorder);
    QString error;
    QVERIFY(port.setBaudRate(baud, error));
    QVERIFY2(port.open(error), qPrintable(error)); // a pty refuses the modem lines; the port still opens
    // Restarting here keeps the time spent starting the simulator and opening the port out of the
    // measured events.
    recorder.clock.restart();
    QVERIFY(port.write(kProbe, error));
    QVERIFY(QTest::qWaitFor([&] { return checkFrame(recorder.received); }, 3000));
    // The extra 30 ms gives a late or repeated transmit-empty time to arrive before the events are
    // counted.
    QTest::qWait(30);

    QCOMPARE(recorder.kinds().first(), QStringLiteral("transmit-empty"));
    QCOMPARE(recorder.kinds().count(QStringLiteral("transmit-empty")), 1);
    // Ten bits per byte for start, eight data bits and stop: 8 × 10 × 1000 / 1200 = 66 ms at 1200
    // baud, 8 ms at 9600, and 0 at 115200 after integer division, so the bound only tests
    // something at the slower rates.
    const qint64 wireMs = kProbe.size() * 10 * 1000 / baud;
    QVERIFY2(recorder.events.first().atMs >= wireMs, qPrintable(QString::number(recorder.events.first().atMs)));
    // Reply byte 4 carries the version; the simulator answers 1.2 unless it is started with
    // --firmware.
    QCOMPARE(versionText(quint8(recorder.received.at(4))), QStringLiteral("1.2"));
}

void TstLinkQtPort::vanishedPortIsReportedOnce()
{
    SimProcess sim(m_dir.path());
    QtSerialPort port;
    // With --unplug-after 1 the simulator answers the single probe and then makes the pty
    // disappear, so the reply and the loss of the port arrive close together.
    const QString path = sim.start({"--baud", "115200", "--unplug-after", "1"});
    port.setPortName(path);
    Recorder recorder(port);
    port.setListener(&recorder);
    QString error;
    QVERIFY2(port.open(error), qPrintable(error));
    QVERIFY(port.write(kProbe, error));
    QVERIFY(QTest::qWaitFor([&] { return !recorder.reasons.isEmpty(); }, 3000));
    QTest::qWait(100); // a flood of read errors would show up here as more reports
    QCOMPARE(recorder.reasons.size(), 1);
    // What happened, not the stale error number of some earlier system call.
    QCOMPARE(recorder.reasons.first(), QStringLiteral("The device %1 was closed or unplugged.").arg(path));
    // Closed by Recorder::onPortGone, not by the port itself.
    QVERIFY(!port.isOpen());
    QVERIFY(sim.finished(3000));
    // The reply that went out before the pull was still delivered.
    QVERIFY(checkFrame(recorder.received));
}

void TstLinkQtPort::openFailuresSayWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no such device") << "missing" << QStringList {"no such device"};
    // The file's group is this user's own: joining it would not help, so no group is named.
    QTest::newRow("no permission") << "locked" << QStringList {"permission denied", "administrator"};
}

void TstLinkQtPort::openFailuresSayWhy()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    // This name is never created in the fresh temporary folder, so the "missing" row opens a path
    // that does not exist.
    QString path = m_dir.filePath(QStringLiteral("ttyNONE"));
    if (kind == QLatin1String("locked")) {
        if (geteuid() == 0)
            QSKIP("root opens any device");
        path = m_dir.filePath(QStringLiteral("ttyLOCKED"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // An empty permission set bars every user except root, which the skip above leaves out.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    QtSerialPort port;
    port.setPortName(path);
    QString error;
    QVERIFY(!port.open(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    for (const QString &part : expected)
        QVERIFY2(error.contains(part), qPrintable(error));
    // Neither row should suggest a usermod command: a missing device has no group to join, and the
    // locked file's group already includes this user.
    QVERIFY2(!error.contains(QLatin1String("usermod")), qPrintable(error));
}

void TstLinkQtPort::portInUseIsNotAPermissionProblem()
{
    SimProcess sim(m_dir.path());
    const QString path = sim.start({"--baud", "115200"});
    QtSerialPort first, second;
    first.setPortName(path);
    second.setPortName(path);
    QString error;
    QVERIFY2(first.open(error), qPrintable(error));
    // A second open succeeds only where the port is not locked, and then this test has nothing to
    // check.
    if (second.open(error))
        QSKIP("the system lets two programs open the port at once (no lock file folder, and root)");
    QVERIFY2(error.startsWith(QStringLiteral("Cannot open serial port %1: it is in use by another program").arg(path)),
             qPrintable(error));
    // A busy port must not be reported as an access problem, or the user would be sent to ask for
    // rights they already have.
    QVERIFY2(!error.contains(QLatin1String("permission")) && !error.contains(QLatin1String("group")),
             qPrintable(error));
}

void TstLinkQtPort::accessErrorNamesAGroupOnlyWhereJoiningHelps_data()
{
    QTest::addColumn<bool>("groupIsRoot");
    QTest::addColumn<bool>("groupMayUse");
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("expected");
    const QString join =
        QStringLiteral("Cannot open serial port /dev/ttyUSB0: permission denied. Ask for membership of "
                       "the group 'dialout' that owns the device (sudo usermod -aG dialout $USER), "
                       "then log in again.");
    const QString admin = QStringLiteral("Cannot open serial port /dev/ttyUSB0: permission denied. Ask the "
                                         "administrator of this computer for access to the device.");
    // Only in this row does joining the group give access: the group is not root, it may use the
    // device, and the user is not yet a member. Every other row falls back to the administrator
    // text.
    QTest::newRow("group with access, not a member") << false << true << false << join;
    QTest::newRow("group is root") << true << true << false << admin;
    QTest::newRow("group without access") << false << false << false << admin;
    QTest::newRow("member already") << false << true << true << admin;
}

void TstLinkQtPort::accessErrorNamesAGroupOnlyWhereJoiningHelps()
{
    QFETCH(bool, groupIsRoot);
    QFETCH(bool, groupMayUse);
    QFETCH(bool, member);
    QFETCH(QString, expected);
    QtSerialPort::AccessFacts facts;
    // The name follows groupIsRoot, so the root row can never show a dialout hint by accident.
    facts.group = groupIsRoot ? QStringLiteral("root") : QStringLiteral("dialout");
    facts.groupIsRoot = groupIsRoot;
    facts.groupMayUse = groupMayUse;
    facts.memberOfGroup = member;
    QCOMPARE(QtSerialPort::accessErrorText(QStringLiteral("/dev/ttyUSB0"), facts), expected);

    // Once the device is accessible and has a holder, the in-use text replaces every group rule
    // and names the holder in parentheses.
    facts.accessible = true;
    facts.holder = QStringLiteral("minicom, process 4711");
    QCOMPARE(QtSerialPort::accessErrorText(QStringLiteral("/dev/ttyUSB0"), facts),
             QStringLiteral("Cannot open serial port /dev/ttyUSB0: it is in use by another program (minicom, process "
                            "4711). Close that program or choose another port."));
}

// A request written right before close() still reaches the gateway: "Reset KORVEX" taken over by
// the next command, or the program ending, must not swallow it.
void TstLinkQtPort::closeLetsWrittenBytesLeave()
{
    SimProcess sim(m_dir.path());
    QtSerialPort port;
    port.setPortName(sim.start({"--baud", "1200", "--service-baud", "1200"}));
    QString error;
    QVERIFY(port.setBaudRate(1200, error));
    QVERIFY2(port.open(error), qPrintable(error));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(port.write(restartRequest(), error));
    // Close follows the write at once; the elapsed time measured below shows whether close waited
    // for the bytes to go out.
    port.close();
    // 4 bytes at 1200 baud are 33 ms on the wire: close waits for them, but not much longer.
    QVERIFY2(clock.elapsed() >= 30, qPrintable(QString::number(clock.elapsed())));
    // The simulator logs the restart only when the request reached it intact.
    QVERIFY(QTest::qWaitFor([&] { return sim.log().contains(QLatin1String("restart")); }, 3000));
}

void TstLinkQtPort::oneShotTimerFiresOnce()
{
    QtOneShotTimer timer;
    int fired = 0;
    timer.setCallback([&fired] { ++fired; });
    timer.start(50);
    timer.start(10); // a new arming replaces the first
    QVERIFY(timer.isActive());
    QVERIFY(QTest::qWaitFor([&] { return fired > 0; }, 1000));
    // Waiting 80 ms more goes past the first arming's 50 ms, so a leftover arming would push the
    // count to two.
    QTest::qWait(80);
    QCOMPARE(fired, 1);
    // After firing once the timer is no longer armed.
    QVERIFY(!timer.isActive());
}

QTEST_GUILESS_MAIN(TstLinkQtPort)
#include "tst_link_qt_port.moc"
