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

struct TEvent
{
    QString kind;
    qint64 atMs;
};

class TRecorder : public ISerialPortListener
{
public:
    explicit TRecorder(TQtSerialPort &port)
        : m_port(port)
    {
        clock.start();
    }
    void onReceive(qint64 bytesWaiting) override
    {
        events.append({QStringLiteral("receive"), clock.elapsed()});
        received += m_port.read(bytesWaiting);
    }
    void onTransmitEmpty() override { events.append({QStringLiteral("transmit-empty"), clock.elapsed()}); }
    void onPortGone(const QString &reason) override
    {
        events.append({QStringLiteral("gone"), clock.elapsed()});
        reasons.append(reason);
        m_port.close(); // as the link does
    }
    QStringList kinds() const
    {
        QStringList list;
        for (const TEvent &e : events)
            list << e.kind;
        return list;
    }

    QElapsedTimer clock;
    QList<TEvent> events;
    QByteArray received;
    QStringList reasons;

private:
    TQtSerialPort &m_port;
};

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
    void oneShotTimerFiresOnce();

private:
    QTemporaryDir m_dir;
};

void TstLinkQtPort::init()
{
    if (!QFileInfo(KorvexBinary("korvex-sim")).isExecutable())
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
    TSimProcess sim(m_dir.path());
    TQtSerialPort port;
    port.setPortName(sim.start({"--baud", QString::number(baud)}));
    TRecorder recorder(port);
    port.setListener(&recorder);
    QString error;
    QVERIFY(port.setBaudRate(baud, error));
    QVERIFY2(port.open(error), qPrintable(error)); // a pty refuses the modem lines; the port still opens
    recorder.clock.restart();
    QVERIFY(port.write(kProbe, error));
    QVERIFY(QTest::qWaitFor([&] { return CheckFrame(recorder.received); }, 3000));
    QTest::qWait(30);

    QCOMPARE(recorder.kinds().first(), QStringLiteral("transmit-empty"));
    QCOMPARE(recorder.kinds().count(QStringLiteral("transmit-empty")), 1);
    const qint64 wireMs = kProbe.size() * 10 * 1000 / baud;
    QVERIFY2(recorder.events.first().atMs >= wireMs, qPrintable(QString::number(recorder.events.first().atMs)));
    QCOMPARE(VersionText(quint8(recorder.received.at(4))), QStringLiteral("1.2"));
}

void TstLinkQtPort::vanishedPortIsReportedOnce()
{
    TSimProcess sim(m_dir.path());
    TQtSerialPort port;
    const QString path = sim.start({"--baud", "115200", "--unplug-after", "1"});
    port.setPortName(path);
    TRecorder recorder(port);
    port.setListener(&recorder);
    QString error;
    QVERIFY2(port.open(error), qPrintable(error));
    QVERIFY(port.write(kProbe, error));
    QVERIFY(QTest::qWaitFor([&] { return !recorder.reasons.isEmpty(); }, 3000));
    QTest::qWait(100); // a flood of read errors would show up here as more reports
    QCOMPARE(recorder.reasons.size(), 1);
    QVERIFY2(recorder.reasons.first().contains(path), qPrintable(recorder.reasons.first()));
    QVERIFY(!port.isOpen());
    QVERIFY(sim.finished(3000));
    // The reply that went out before the pull was still delivered.
    QVERIFY(CheckFrame(recorder.received));
}

void TstLinkQtPort::openFailuresSayWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no such device") << "missing" << QStringList {"no such device"};
    QTest::newRow("no permission") << "locked" << QStringList {"permission denied", "usermod -aG"};
}

void TstLinkQtPort::openFailuresSayWhy()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    QString path = m_dir.filePath(QStringLiteral("ttyNONE"));
    if (kind == QLatin1String("locked")) {
        if (geteuid() == 0)
            QSKIP("root opens any device");
        path = m_dir.filePath(QStringLiteral("ttyLOCKED"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    TQtSerialPort port;
    port.setPortName(path);
    QString error;
    QVERIFY(!port.open(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    for (const QString &part : expected)
        QVERIFY2(error.contains(part), qPrintable(error));
}

void TstLinkQtPort::oneShotTimerFiresOnce()
{
    TQtOneShotTimer timer;
    int fired = 0;
    timer.setCallback([&fired] { ++fired; });
    timer.start(50);
    timer.start(10); // a new arming replaces the first
    QVERIFY(timer.isActive());
    QVERIFY(QTest::qWaitFor([&] { return fired > 0; }, 1000));
    QTest::qWait(80);
    QCOMPARE(fired, 1);
    QVERIFY(!timer.isActive());
}

QTEST_GUILESS_MAIN(TstLinkQtPort)
#include "tst_link_qt_port.moc"
