// The link against korvex-sim on a pseudo-terminal, through the real serial port and timer, with
// every fault the simulator can make, during a download, a discovery and a commissioning. Each run
// ends on its own, with the message that ends the operation, the buttons and the port (open or
// closed) as that ending leaves them, no data file left open, and within the time the link's limits
// give. A download that ends well leaves in the simulator exactly the data file's bytes: a late
// acknowledgement never makes the tool skip or repeat a line. (A download cut by an exception or an
// unplugged adapter: tst_link_simulator; korvexctl against the same faults: tst_e2e_download.)

#include "link/gateway_link.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "model/project.h"
#include "drill_window.h"
#include "support/data_file_maker.h"
#include "support/sim_process.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("0A1B2C3D4E5F,9000010203040506,A1B2C3,23,45,2");
const QString kDownloaded = QStringLiteral("Download is successful. Please press the reset pin on KORVEX");
const QString kDiscovered = QStringLiteral("Device detected: NID: 0A1B2C3D4E5F  PID: 90:00:01:02:03:04:05:06");
const QString kCommissioned = QStringLiteral("Device Valve commission successfully");

enum class Operation { Download, FastDownload, Discovery, Commissioning };

using Drill::Window;

// Whether this process still holds the file open.
bool heldOpen(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    QDirIterator fds(QStringLiteral("/proc/self/fd"), QDir::Files | QDir::System);
    while (fds.hasNext())
        if (QFileInfo(fds.next()).symLinkTarget() == wanted)
            return true;
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TstDrillLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void faultDrill_data();
    void faultDrill();
    void restartRequestLeavesBeforeTheClose();

private:
    QTemporaryDir m_dir;
};

void TstDrillLink::init()
{
    if (!QFileInfo(SimProcess::binary()).isExecutable())
        QSKIP("korvex-sim is not built");
    QVERIFY(m_dir.isValid());
}

void TstDrillLink::faultDrill_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QString>("ending");  // the last status text, or the start of the one error
    QTest::addColumn<bool>("portOpen");   // the port after the end
    QTest::addColumn<bool>("commission"); // "Commission" enabled after the end
    QTest::addColumn<int>("limitMs");     // the end comes within this

    // The link's own limits: a download of 13 lines at 115200 baud sends each line (and the probe)
    // at most 6 times, 100 ms apart, before it gives up; a discovery has the probe and two requests
    // with that limit, a commissioning three requests with 1000 ms; a search that finds nothing takes
    // 7.2 s plus the probes' time on the wire (0.8 s). Each limit gets 3 s to spare for a busy machine.
    const Operation d = Operation::Download, f = Operation::FastDownload, v = Operation::Discovery,
                    c = Operation::Commissioning;
    const int spare = 3000;
    const int download = 14 * 600 + spare, discovery = 3 * 600 + spare, commissioning = 3 * 6000 + spare;
    QTest::newRow("download, every 3rd request dropped")
        << d << QStringList {"--drop", "3"} << kDownloaded << false << false << download;
    QTest::newRow("download, every 2nd reply broken")
        << d << QStringList {"--corrupt", "2"} << kDownloaded << false << false << download;
    QTest::newRow("download, replies in pieces")
        << d << QStringList {"--split"} << kDownloaded << false << false << download;
    QTest::newRow("download, every answer late")
        << d << QStringList {"--late", "1"} << kDownloaded << false << false << download;
    QTest::newRow("download, every 2nd answer late")
        << d << QStringList {"--late", "2"} << kDownloaded << false << false << download;
    QTest::newRow("download, every 3rd answer late")
        << d << QStringList {"--late", "3"} << kDownloaded << false << false << download;
    QTest::newRow("download, noise while idle")
        << d << QStringList {"--noise"} << kDownloaded << false << false << download;
    QTest::newRow("download, gateway silent")
        << d << QStringList {"--drop", "1"} << "#E06\r\nThe device KORVEX was not detected" << false << false
        << 7200 + 800 + spare;
    // Acknowledgements without the echo of the register: which line they answer cannot be read from
    // them, yet no line may be counted on another's.
    QTest::newRow("download, short acknowledgements")
        << d << QStringList {"--ack", "short"} << kDownloaded << false << false << download;
    QTest::newRow("download, short acknowledgements, every 3rd line answered twice")
        << d << QStringList {"--ack", "short", "--double-ack", "3"} << kDownloaded << false << false << download;
    QTest::newRow("download, every 2nd line answered twice")
        << d << QStringList {"--double-ack", "2"} << kDownloaded << false << false << download;
    QTest::newRow("download, short acknowledgements, every 2nd answer late")
        << d << QStringList {"--ack", "short", "--late", "2"} << kDownloaded << false << false << download;
    QTest::newRow("download, short acknowledgements, every 3rd answer late")
        << d << QStringList {"--ack", "short", "--late", "3"} << kDownloaded << false << false << download;
    QTest::newRow("download, short acknowledgements, every 3rd request dropped")
        << d << QStringList {"--ack", "short", "--drop", "3"} << kDownloaded << false << false << download;
    QTest::newRow("download, another device chattering every 60 ms")
        << d << QStringList {"--chatter", "60"} << kDownloaded << false << false << download;
    // Chatter on a line where nobody answers any more: every transmission's wait still ends, and the
    // sixth within 2 s of the start (6 x 123 ms after the search).
    QTest::newRow("download, chatter every 60 ms, gateway deaf after the search")
        << d << QStringList {"--chatter", "60", "--service-baud", "9600"}
        << "#E06\r\nLoss of communication with the device KORVEX" << false << false << 2000;
    QTest::newRow("fast download") << f << QStringList {} << kDownloaded << false << false << download;
    QTest::newRow("fast download, every 3rd request dropped")
        << f << QStringList {"--drop", "3"} << kDownloaded << false << false << download;
    QTest::newRow("fast download, every 2nd line answered twice")
        << f << QStringList {"--double-ack", "2"} << kDownloaded << false << false << download;
    QTest::newRow("fast download, short acknowledgements, every 2nd answer late")
        << f << QStringList {"--ack", "short", "--late", "2"} << kDownloaded << false << false << download;
    QTest::newRow("fast download, replies in pieces")
        << f << QStringList {"--split"} << kDownloaded << false << false << download;
    QTest::newRow("download, gateway deaf after the search")
        << d << QStringList {"--service-baud", "9600"} << "#E06\r\nLoss of communication with the device KORVEX"
        << false << false << 2 * 600 + spare;

    QTest::newRow("discovery, every 3rd request dropped")
        << v << QStringList {"--drop", "3"} << kDiscovered << true << true << discovery;
    QTest::newRow("discovery, every 2nd reply broken")
        << v << QStringList {"--corrupt", "2"} << kDiscovered << true << true << discovery;
    QTest::newRow("discovery, replies in pieces")
        << v << QStringList {"--split"} << kDiscovered << true << true << discovery;
    QTest::newRow("discovery, every 3rd answer late")
        << v << QStringList {"--late", "3"} << kDiscovered << true << true << discovery;
    // Every answer to a repeat then comes right behind the late answer to the request before it. Two
    // domain answers (20 bytes each) overrun the 32-byte receive buffer together, so neither can be
    // trusted: the request is repeated until the link gives up. (Acknowledgements are short enough
    // to be told apart: the download above gets through.)
    QTest::newRow("discovery, every 2nd answer late")
        << v << QStringList {"--late", "2"} << "#E06\r\nLoss of communication with the device KORVEX" << false << false
        << discovery;
    QTest::newRow("discovery, chatter every 60 ms")
        << v << QStringList {"--chatter", "60"} << kDiscovered << true << true << discovery;
    QTest::newRow("discovery, noise while idle")
        << v << QStringList {"--noise"} << kDiscovered << true << true << discovery;
    QTest::newRow("discovery, exception")
        << v << QStringList {"--exception", "2"} << "#E07\r\nReceived exception code: ILLEGAL_DATA_ADDRESS" << false
        << false << discovery;
    QTest::newRow("discovery, unplugged after the domain query")
        << v << QStringList {"--unplug-after", "2"} << "#E06\r\nThe serial port " << false << false << discovery;
    QTest::newRow("discovery, gateway deaf after the search")
        << v << QStringList {"--service-baud", "9600"} << "#E06\r\nLoss of communication with the device KORVEX"
        << false << false << 2 * 600 + spare;

    QTest::newRow("commissioning, every 3rd request dropped")
        << c << QStringList {"--drop", "3"} << kCommissioned << true << false << commissioning;
    QTest::newRow("commissioning, every 2nd reply broken")
        << c << QStringList {"--corrupt", "2"} << kCommissioned << true << false << commissioning;
    QTest::newRow("commissioning, replies in pieces")
        << c << QStringList {"--split"} << kCommissioned << true << false << commissioning;
    QTest::newRow("commissioning, every 2nd answer late")
        << c << QStringList {"--late", "2"} << kCommissioned << true << false << commissioning;
    QTest::newRow("commissioning, noise while idle")
        << c << QStringList {"--noise"} << kCommissioned << true << false << commissioning;
    // During commissioning an exception leaves the port open.
    QTest::newRow("commissioning, exception")
        << c << QStringList {"--exception", "4"} << "#E07\r\nReceived exception code: SLAVE_DEVICE_FAILURE" << true
        << true << spare;
    QTest::newRow("commissioning, unplugged after the first request")
        << c << QStringList {"--unplug-after", "1"} << "#E06\r\nThe serial port " << false << true << spare;
    QTest::newRow("commissioning, gateway silent")
        << c << QStringList {"--drop", "1"} << "#E06\r\nLoss of communication with the device KORVEX" << false << true
        << 6000 + spare;
}

void TstDrillLink::faultDrill()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, fault);
    QFETCH(QString, ending);
    QFETCH(bool, portOpen);
    QFETCH(bool, commission);
    QFETCH(int, limitMs);

    const QString dataPath = m_dir.filePath(QStringLiteral("plant.dat"));
    const QByteArray data = makeDataFile(dataPath, 12);
    SimProcess sim(m_dir.path());
    QStringList arguments {"--baud", "115200", "--device", kDevice};
    if (operation == Operation::Discovery)
        arguments << "--service-pin-after"
                  << "100";
    const QString path = sim.start(arguments + fault);
    QVERIFY(!path.isEmpty());

    Project project;
    project.deviceList.setRow(1, {"U", "Valve", "", "0A1B2C3D4E5F", "", "", "", ""});
    QtSerialPort port;
    QtOneShotTimer timer;
    Window window;
    window.port = path;
    window.dataFile = dataPath;
    window.commission = operation == Operation::Commissioning;
    GatewayLink link(project, port, timer, window);

    QElapsedTimer clock;
    clock.start();
    switch (operation) {
    case Operation::Download:
        link.startDownload();
        break;
    case Operation::FastDownload:
        link.startDownload(DownloadPace::Fast);
        break;
    case Operation::Discovery:
        link.startDiscovery();
        break;
    case Operation::Commissioning: {
        // Commission goes out on the port as a discovery left it: open.
        QString error;
        port.setPortName(path);
        QVERIFY2(port.open(error), qPrintable(error));
        link.startCommissioning();
        break;
    }
    }
    const bool ended = QTest::qWaitFor([&] { return link.isIdle() && !window.wizard; }, limitMs + 5000);
    const qint64 took = clock.elapsed();
    const QString seen = QStringLiteral("after %1 ms: status \"%2\", errors [%3]\n%4")
                             .arg(took)
                             .arg(window.status, window.errors.join(QLatin1String(" | ")), sim.log().right(2000));
    QVERIFY2(ended, qPrintable(seen));
    QVERIFY2(took <= limitMs, qPrintable(seen));

    if (ending.startsWith(QLatin1Char('#'))) {
        QVERIFY2(window.errors.size() == 1 && window.errors.first().startsWith(ending), qPrintable(seen));
    } else {
        QVERIFY2(window.errors.isEmpty() && window.status == ending, qPrintable(seen));
    }
    QVERIFY(window.loadCfg);
    QVERIFY(window.discover);
    QCOMPARE(window.commission, commission);
    QCOMPARE(port.isOpen(), portOpen);
    QVERIFY(!link.dataFileOpen());
    QVERIFY(!heldOpen(dataPath));

    if (ending == kDownloaded) {
        sim.stop();
        QCOMPARE(sim.received(), data);
        // In order: each line the gateway was sent is the one before again or the next one.
        const QRegularExpression received(QStringLiteral("configuration line (\\d+)"));
        int previous = -1;
        for (const QRegularExpressionMatch &m : received.globalMatch(sim.log())) {
            const int line = m.captured(1).toInt();
            QVERIFY2(line == previous || line == previous + 1, qPrintable(seen));
            previous = line;
        }
        QCOMPARE(previous, 12);
    }
    if (ending == kDiscovered) {
        QCOMPARE(project.deviceList.cell(DevCol::DomainId, 1), QStringLiteral("A1B2C3"));
        QCOMPARE(project.deviceList.cell(DevCol::Mark, 1), QStringLiteral("U"));
    }
    if (ending == kCommissioned)
        QCOMPARE(project.deviceList.cell(DevCol::Mark, 1), QString());
}

// "Reset KORVEX", and right after its request has been written another command on another port:
// the port is closed at once, yet the request still reaches the gateway.
void TstDrillLink::restartRequestLeavesBeforeTheClose()
{
    class WatchedPort : public QtSerialPort
    {
    public:
        bool write(const QByteArray &bytes, QString &errorText) override
        {
            written = true;
            return QtSerialPort::write(bytes, errorText);
        }
        bool written = false;
    };
    SimProcess sim(m_dir.path());
    const QString path = sim.start({"--baud", "115200"});
    QVERIFY(!path.isEmpty());
    Project project;
    WatchedPort port;
    QtOneShotTimer timer;
    Window window;
    window.port = path;
    GatewayLink link(project, port, timer, window);
    link.restartGateway();
    QVERIFY(QTest::qWaitFor([&] { return port.written; }, 3000));
    window.port = m_dir.filePath(QStringLiteral("ttyNONE"));
    link.startDownload(); // closes the port of the restart to open the other one, which fails
    QVERIFY(!port.isOpen());
    QCOMPARE(window.errors.size(), 1);
    QVERIFY2(QTest::qWaitFor([&] { return sim.log().contains(QLatin1String("restart")); }, 3000),
             qPrintable(sim.log()));
}

QTEST_GUILESS_MAIN(TstDrillLink)
#include "tst_drill_link.moc"
