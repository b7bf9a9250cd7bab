// korvexctl discover, commission and restart against korvex-sim: the simulated LON device is
// found by its service pin, written into a project, commissioned, and the gateway restarted.

#include "support/korvexctl_run.h"

#include "model/project.h"
#include "project/project_file.h"
#include "support/fake_outlets.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A simulated device given to korvex-sim by --device; discover is expected to report from it
// Neuron ID 0A1B2C3D4E5F, domain A1B2C3, subnet 23 and node 45.
const QString kDevice = QStringLiteral("0A1B2C3D4E5F,9000010203040A0B,A1B2C3,23,45,2");
// The second field of kDevice written as colon-separated byte pairs, the form in which discover
// prints it and saves it into the project.
const QString kProgramId = QStringLiteral("90:00:01:02:03:04:0A:0B");
} // namespace

class TstE2eDevices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void discoverPrintsTheDevice();
    void discoverWritesTheProjectRow_data();
    void discoverWritesTheProjectRow();
    void discoverGivesUpWithoutAServicePin();
    void commissionConfiguresTheDevice();
    void restart_data();
    void restart();
    void commandLineAndPortErrors_data();
    void commandLineAndPortErrors();

private:
    QString makeProject(const QString &programId);
    QTemporaryDir m_dir;
};

// Runs before every test function; m_dir is one temporary folder for the whole object, so each
// test that saves plant.prj overwrites the previous test's file.
void TstE2eDevices::init()
{
    if (!QFileInfo(korvexBinary("korvex-sim")).isExecutable() || !QFileInfo(korvexBinary("korvexctl")).isExecutable())
        QSKIP("korvex-sim or korvexctl is not built");
    QVERIFY(m_dir.isValid());
}

// Row 1 is named "Other" and the appended row "Valve", which the tests read back as row 2, so a
// write to the wrong row shows.
QString TstE2eDevices::makeProject(const QString &programId)
{
    Project project;
    project.writeHeaders();
    project.deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("Other"));
    const int row = project.deviceList.appendRow();
    project.deviceList.setCell(DevCol::DeviceName, row, QStringLiteral("Valve"));
    project.deviceList.setCell(DevCol::ProgramId, row, programId);
    const QString path = m_dir.filePath(QStringLiteral("plant.prj"));
    FakeOutlets outlets;
    ProjectFile::save(project, path, QString(), outlets);
    return path;
}

void TstE2eDevices::discoverPrintsTheDevice()
{
    SimProcess sim(m_dir.path());
    // The pin is pressed on the simulator's console once the prompt is up.
    const QString port = sim.start({"--baud", "19200", "--device", kDevice});
    QVERIFY(!port.isEmpty());
    // Reads the tool's standard output until the prompt appears or 15 s pass, then presses the pin
    // in either case; a missing prompt then shows as a failed check instead of a hang.
    const auto pressPinAtPrompt = [&sim](QProcess &tool) {
        QElapsedTimer waited;
        waited.start();
        while (!tool.readAllStandardOutput().contains("Please press the service pin") && waited.elapsed() < 15000)
            tool.waitForReadyRead(500);
        sim.pressServicePin();
    };
    const ToolRun run =
        runKorvexctl({"discover", "--port", port, "--device", "Valve", "--timeout", "20"}, 30000, pressPinAtPrompt);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    // A found device must print nothing on the error stream; the lines checked below all come on
    // standard output.
    QVERIFY(run.err.isEmpty());
    for (const QString &line : {QStringLiteral("Device detected: NID: 0A1B2C3D4E5F  PID: ") + kProgramId,
                                QStringLiteral("Neuron ID:   0A1B2C3D4E5F"), QStringLiteral("Domain ID:   A1B2C3"),
                                QStringLiteral("Subnet:      23"), QStringLiteral("Node:        45"),
                                QStringLiteral("State:       not configured (U)")})
        QVERIFY2(run.out.contains(line), qPrintable(line + QLatin1String(" in\n") + run.out));
}

void TstE2eDevices::discoverWritesTheProjectRow_data()
{
    QTest::addColumn<QString>("rowProgramId");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("empty Program ID") << "" << QStringList {} << 0;
    QTest::newRow("same Program ID") << kProgramId << QStringList {} << 0;
    // The mismatch warning differs only in letter case, and a script answers it with --yes only.
    QTest::newRow("mismatch refused") << kProgramId.toLower() << QStringList {} << 1;
    QTest::newRow("mismatch accepted with --yes") << kProgramId.toLower() << QStringList {"--yes"} << 0;
}

void TstE2eDevices::discoverWritesTheProjectRow()
{
    QFETCH(QString, rowProgramId);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    const QString prj = makeProject(rowProgramId);
    SimProcess sim(m_dir.path());
    // The simulator sends the service pin by itself after the delay given, so no callback is
    // needed while korvexctl runs.
    const QString port = sim.start({"--baud", "115200", "--device", kDevice, "--service-pin-after", "100"});
    QVERIFY(!port.isEmpty());

    const ToolRun run =
        runKorvexctl(QStringList {"discover", "--port", port, "--project", prj, "--device", "Valve"} + extra);
    // Exit 1 is expected only when the Program IDs differ and --yes is absent; the other rows
    // expect 0.
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(describeRun(run, &sim)));

    Project saved;
    ProjectFile::open(saved, prj);
    const ProjectTable &devices = saved.deviceList;
    QCOMPARE(devices.cell(DevCol::DeviceName, 2), QStringLiteral("Valve"));
    // A refused mismatch leaves the saved row as makeProject wrote it: a Neuron ID still empty and
    // the Program ID still in lower case.
    if (exitCode != 0) {
        QVERIFY(run.err.contains(QLatin1String("#W01\nMismatch of Program ID values")));
        QCOMPARE(devices.cell(DevCol::NeuronId, 2), QString()); // nothing saved
        QCOMPARE(devices.cell(DevCol::ProgramId, 2), rowProgramId);
        return;
    }
    QCOMPARE(devices.cell(DevCol::NeuronId, 2), QStringLiteral("0A1B2C3D4E5F"));
    QCOMPARE(devices.cell(DevCol::ProgramId, 2), kProgramId);
    QCOMPARE(devices.cell(DevCol::DomainId, 2), QStringLiteral("A1B2C3"));
    QCOMPARE(devices.cell(DevCol::Subnet, 2), QStringLiteral("23"));
    QCOMPARE(devices.cell(DevCol::Node, 2), QStringLiteral("45"));
    QCOMPARE(devices.cell(DevCol::Mark, 2), QStringLiteral("U"));
    // Row 1 is not named Valve, so a discovered device must not be written to it.
    QCOMPARE(devices.cell(DevCol::NeuronId, 1), QString()); // only the named row
    QVERIFY(run.out.contains(QLatin1String("File plant.prj saved successfully")));
}

void TstE2eDevices::discoverGivesUpWithoutAServicePin()
{
    SimProcess sim(m_dir.path());
    // Started without --device, so no service pin can come; the port is not checked because a
    // failed start shows as a failed run below.
    const QString port = sim.start({"--baud", "115200"});
    // "--timeout 1" makes korvexctl give up after one second, well within the 20000 ms allowed for
    // the process.
    const ToolRun run = runKorvexctl({"discover", "--port", port, "--timeout", "1"}, 20000);
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(describeRun(run, &sim)));
    QVERIFY(run.err.contains(QLatin1String("No service-pin message within 1 s.")));
}

void TstE2eDevices::commissionConfiguresTheDevice()
{
    SimProcess sim(m_dir.path());
    const QString port = sim.start({"--baud", "115200", "--device", kDevice, "--service-pin-after", "50"});
    // The Neuron ID is given in lower case, so the command is expected to accept hexadecimal
    // digits in either case.
    const ToolRun run =
        runKorvexctl({"commission", "--port", port, "--neuron-id", "0a1b2c3d4e5f", "--device", "Valve"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    QCOMPARE(run.out.trimmed(), QStringLiteral("Device Valve commission successfully"));
    // The device now reports itself configured.
    const ToolRun again = runKorvexctl({"discover", "--port", port});
    QVERIFY2(again.exitCode == 0, qPrintable(describeRun(again, &sim)));
    QVERIFY(again.out.contains(QLatin1String("State:       configured")));
}

void TstE2eDevices::restart_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("acknowledged") << QStringList {} << 0 << "KORVEX has been successfully restarted";
    // Restart is sent at 115200 only: a gateway that does not hear that rate is not searched for.
    QTest::newRow("gateway deaf at 115200")
        << QStringList {"--service-baud", "9600"} << 1 << "#E06\nLoss of communication with the device KORVEX";
    // Exception code 4 is the Modbus exception SLAVE_DEVICE_FAILURE, the name korvexctl is
    // expected to print.
    QTest::newRow("exception") << QStringList {"--exception", "4"} << 1
                               << "#E07\nReceived exception code: SLAVE_DEVICE_FAILURE";
}

void TstE2eDevices::restart()
{
    QFETCH(QStringList, simArguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    SimProcess sim(m_dir.path());
    const QString port = sim.start(simArguments);
    const ToolRun run = runKorvexctl({"restart", "--port", port});
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(describeRun(run, &sim)));
    // Success text is expected on standard output and failure text on the error stream.
    QVERIFY2((exitCode == 0 ? run.out : run.err).contains(message), qPrintable(describeRun(run, &sim)));
    // The progress line appears on standard output first, whether the restart succeeds or not.
    QVERIFY(run.out.startsWith(QLatin1String("Restart KORVEX ... ")));
}

void TstE2eDevices::commandLineAndPortErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // A port path that is never expected to exist; the rows with exit 64 show that their argument
    // errors are reported without opening any port.
    const QString missing = QStringLiteral("/dev/korvex-no-such-port");
    // An empty message is contained in any text, so this row checks only the exit code.
    QTest::newRow("ports") << QStringList {"ports"} << 0 << "";
    QTest::newRow("download without --port") << QStringList {"download", "x.dat"} << 64 << "Missing --port";
    QTest::newRow("restart without --port") << QStringList {"restart"} << 64 << "Missing --port";
    QTest::newRow("short Neuron ID") << QStringList {"commission", "--port", missing, "--neuron-id", "0A1B2C"} << 64
                                     << "expected 12 hexadecimal digits";
    QTest::newRow("--project without --device")
        << QStringList {"discover", "--port", missing, "--project", "p.prj"} << 64 << "--device";
    QTest::newRow("timeout not a number")
        << QStringList {"discover", "--port", missing, "--timeout", "soon"} << 64 << "--timeout";
    // Exit 2 marks a port that cannot be opened, and the error text must name the path given.
    QTest::newRow("restart on a missing port") << QStringList {"restart", "--port", missing} << 2 << missing;
    QTest::newRow("discover on a missing port") << QStringList {"discover", "--port", missing} << 2 << missing;
    QTest::newRow("commission on a missing port")
        << QStringList {"commission", "--port", missing, "--neuron-id", "0A1B2C3D4E5F"} << 2 << missing;
}

void TstE2eDevices::commandLineAndPortErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const ToolRun run = runKorvexctl(arguments);
    // Standard output and the error stream are both printed on failure, since a wrong exit code
    // may come with text on either one.
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.out + run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TstE2eDevices)
#include "tst_e2e_devices.moc"
