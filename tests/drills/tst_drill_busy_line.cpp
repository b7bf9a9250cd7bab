// Every link operation on a busy line, in real time: korvex-sim on a pseudo-terminal with another
// device's bytes every 2 to 60 ms, alone and with late, dropped and doubled answers, through the real
// serial port and timer. Each case runs KORVEX_DRILL_RUNS times (20 unless set), the runs side by
// side, each with its own simulator. Every run ends with the outcome the gateway allows and within
// the link's bound for that operation (LinkBound); a download that succeeds leaves exactly the data
// file's bytes in the simulator. (The same on a virtual clock, with every fault at every pace:
// tst_link_busy_line.)

#include "link/gateway_link.h"
#include "linkqt/qt_one_shot_timer.h"
#include "linkqt/qt_serial_port.h"
#include "model/project.h"
#include "drill_window.h"
#include "support/data_file_maker.h"
#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

const QString kDevice = QStringLiteral("0A1B2C3D4E5F,9000010203040506,A1B2C3,23,45,2");
const QString kDownloaded = QStringLiteral("Download is successful. Please press the reset pin on KORVEX");
const QString kDiscovered = QStringLiteral("Device detected: NID: 0A1B2C3D4E5F  PID: 90:00:01:02:03:04:05:06");
const QString kCommissioned = QStringLiteral("Device Valve commission successfully");
const QString kRestarted = QStringLiteral("KORVEX has been successfully restarted");
constexpr int kRecords = 12;
constexpr int kServicePinAfterMs = 100;
// A timer or a port event of this process, or a reply of the simulator, may come this much late on
// a loaded machine; it is the machine's lateness, not the link's wait.
constexpr int kSchedulingSlackMs = 500;

enum class Operation { Download, FastDownload, Discovery, Commissioning, Restart };

using Drill::Window;

// One run: its own folder, simulator, port, timer and link.
struct Run
{
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    QByteArray data;
    Project project;
    QtSerialPort port;
    QtOneShotTimer timer;
    Window window;
    std::unique_ptr<GatewayLink> link;
    QElapsedTimer clock;
    qint64 tookMs = -1; // -1 while running

    bool running() const { return !link->isIdle() || window.wizard; }
    QString seen() const
    {
        return QStringLiteral("after %1 ms: status \"%2\", errors [%3]\n%4")
            .arg(tookMs)
            .arg(window.status, window.errors.join(QLatin1String(" | ")), sim->log().right(1500));
    }
};

int drillRuns()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("KORVEX_DRILL_RUNS", &ok);
    return ok && runs > 0 ? runs : 20;
}

qint64 boundMs(Operation operation)
{
    switch (operation) {
    case Operation::Download:
    case Operation::FastDownload:
        return LinkBound::downloadMs(0, kRecords + 1);
    case Operation::Discovery:
        // The wizard's wait is the user's: here the simulator's service pin, kept clear of chatter.
        return LinkBound::searchMs(0) + kServicePinAfterMs + 40 + LinkBound::deviceQueriesMs();
    case Operation::Commissioning:
        return LinkBound::commissioningMs();
    case Operation::Restart:
        return LinkBound::restartMs();
    }
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TstDrillBusyLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void busyLine_data();
    void busyLine();
};

void TstDrillBusyLine::initTestCase()
{
    if (!QFileInfo(SimProcess::binary()).isExecutable())
        QSKIP("korvex-sim is not built");
}

void TstDrillBusyLine::busyLine_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("fault");
    const QList<std::pair<Operation, const char *>> operations {{Operation::Download, "download"},
                                                                {Operation::FastDownload, "fast download"},
                                                                {Operation::Discovery, "discovery"},
                                                                {Operation::Commissioning, "commissioning"},
                                                                {Operation::Restart, "restart"}};
    const QList<std::pair<QStringList, const char *>> faults {{{}, "alone"},
                                                              {{"--late", "3"}, "every 3rd answer late"},
                                                              {{"--drop", "3"}, "every 3rd request dropped"},
                                                              {{"--double-ack", "2"}, "every 2nd line answered twice"}};
    for (const auto &[operation, opName] : operations) {
        for (const auto &[fault, faultName] : faults) {
            for (int period : {2, 4, 10, 20, 30, 60})
                QTest::addRow("%s, chatter every %d ms, %s", opName, period, faultName)
                    << operation << (QStringList {"--chatter", QString::number(period)} + fault);
        }
    }
}

void TstDrillBusyLine::busyLine()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, fault);
    const qint64 bound = boundMs(operation);
    std::vector<std::unique_ptr<Run>> runs;
    for (int i = 0; i < drillRuns(); ++i) {
        auto run = std::make_unique<Run>();
        QVERIFY(run->dir.isValid());
        const QString dataPath = run->dir.filePath(QStringLiteral("plant.dat"));
        run->data = makeDataFile(dataPath, kRecords);
        run->sim = std::make_unique<SimProcess>(run->dir.path());
        QStringList arguments {"--baud", "115200", "--device", kDevice};
        if (operation == Operation::Discovery)
            arguments << "--service-pin-after" << QString::number(kServicePinAfterMs);
        const QString path = run->sim->start(arguments + fault);
        QVERIFY(!path.isEmpty());
        run->project.deviceList.setRow(1, {"U", "Valve", "", "0A1B2C3D4E5F", "", "", "", ""});
        run->window.port = path;
        run->window.dataFile = dataPath;
        run->window.commission = operation == Operation::Commissioning;
        run->link = std::make_unique<GatewayLink>(run->project, run->port, run->timer, run->window);
        runs.push_back(std::move(run));
    }
    // Each run starts while its simulator is chattering, and is timed from then.
    for (const auto &run : runs) {
        run->clock.start();
        switch (operation) {
        case Operation::Download:
            run->link->startDownload();
            break;
        case Operation::FastDownload:
            run->link->startDownload(DownloadPace::Fast);
            break;
        case Operation::Discovery:
            run->link->startDiscovery();
            break;
        case Operation::Commissioning: {
            // Commission goes out on the port as a discovery left it: open.
            QString error;
            run->port.setPortName(run->window.port);
            QVERIFY2(run->port.open(error), qPrintable(error));
            run->link->startCommissioning();
            break;
        }
        case Operation::Restart:
            run->link->restartGateway();
            break;
        }
    }
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&runs] {
        for (const auto &run : runs)
            if (run->tookMs < 0 && !run->running())
                run->tookMs = run->clock.elapsed();
    });
    watch.start();
    const bool ended = QTest::qWaitFor(
        [&runs] { return std::all_of(runs.begin(), runs.end(), [](const auto &run) { return run->tookMs >= 0; }); },
        int(bound + kSchedulingSlackMs + 5000));
    watch.stop();
    if (!ended) {
        for (const auto &run : runs)
            QVERIFY2(run->tookMs >= 0, qPrintable(QStringLiteral("bound %1 ms: ").arg(bound) + run->seen()));
    }

    for (const auto &run : runs) {
        const QString seen = QStringLiteral("bound %1 ms, ").arg(bound) + run->seen();
        QVERIFY2(run->tookMs <= bound + kSchedulingSlackMs, qPrintable(seen));
        QVERIFY2(run->window.errors.isEmpty(), qPrintable(seen));
        QVERIFY(run->window.loadCfg);
        QVERIFY(run->window.discover);
        QVERIFY(!run->link->dataFileOpen());
        switch (operation) {
        case Operation::Download:
        case Operation::FastDownload:
            QVERIFY2(run->window.status == kDownloaded, qPrintable(seen));
            QVERIFY(!run->port.isOpen());
            run->sim->stop();
            QCOMPARE(run->sim->received(), run->data);
            break;
        case Operation::Discovery:
            QVERIFY2(run->window.status == kDiscovered, qPrintable(seen));
            QCOMPARE(run->project.deviceList.cell(DevCol::DomainId, 1), QStringLiteral("A1B2C3"));
            QCOMPARE(run->project.deviceList.cell(DevCol::Mark, 1), QStringLiteral("U"));
            QVERIFY(run->window.commission);
            QVERIFY(run->port.isOpen());
            break;
        case Operation::Commissioning:
            QVERIFY2(run->window.status == kCommissioned, qPrintable(seen));
            QCOMPARE(run->project.deviceList.cell(DevCol::Mark, 1), QString());
            QVERIFY(run->port.isOpen());
            break;
        case Operation::Restart:
            QVERIFY2(run->window.informations == QStringList {kRestarted}, qPrintable(seen));
            QVERIFY(!run->port.isOpen());
            break;
        }
    }
}

QTEST_GUILESS_MAIN(TstDrillBusyLine)
#include "tst_drill_busy_line.moc"
