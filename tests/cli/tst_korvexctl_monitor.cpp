// korvexctl monitor and write-point against korvex-sim: the example project downloaded and the
// gateway restarted, every row read and decoded as the simulator's pattern says; a written point
// read back; the simulator's faults shown as the rows' errors while the monitor goes on; the
// refusals, hostile row lists and ports; Ctrl-C in the middle of a cycle.
#include "model/columns.h"
#include "sim_modbus_map.h"
#include "support/korvexctl_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// Parses one JSON object per non-empty line. A line that does not parse becomes an empty object,
// which faultsAreTheRowsErrors checks for.
QList<QJsonObject> jsonLines(const QString &out)
{
    QList<QJsonObject> documents;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        documents.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return documents;
}

// The simulated point of a row: the map's point at the row's table and address.
int pointIndex(const SimModbusMap &map, const QJsonObject &row)
{
    const bool holding = row["type"].toString() == QLatin1String("HOLDING");
    for (int i = 0; i < map.points().size(); ++i)
        if (map.points().at(i).holding == holding && map.points().at(i).address == row["address"].toInt())
            return i;
    return -1;
}

} // namespace

class TstKorvexctlMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyRowAfterADownload();
    void linesInAPipe();
    void writtenPointReadsBack();
    void writeRefused_data();
    void writeRefused();
    void monitorRefused_data();
    void monitorRefused();
    void faultsAreTheRowsErrors_data();
    void faultsAreTheRowsErrors();

private:
    QString copyExampleProject(const QString &name);
    QTemporaryDir m_dir;
    QString m_source;
    QString m_project;
    QString m_data;
    std::optional<SimModbusMap> m_map;
    int m_rows = 0;
};

// KORVEX_SOURCE_DIR must name the source tree that holds Projects/example.*. The example is copied
// and built once into example.dat, and every test reads the simulator's map from that data file.
void TstKorvexctlMonitor::initTestCase()
{
    m_source = qEnvironmentVariable("KORVEX_SOURCE_DIR");
    QVERIFY(!m_source.isEmpty());
    QVERIFY(m_dir.isValid());
    m_project = copyExampleProject(QStringLiteral("example"));
    QVERIFY(!m_project.isEmpty());
    m_data = m_dir.filePath(QStringLiteral("example.dat"));
    const ToolRun build = runKorvexctl({"build", m_project, "-o", m_data});
    QVERIFY2(build.exitCode == 0, qPrintable(describeRun(build)));
    QFile file(m_data);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_map = SimModbusMap::fromDataFile(file.readAll());
    QVERIFY(m_map);
    // m_rows is the number of points in the data file. everyRowAfterADownload checks the monitor's
    // row count against it.
    m_rows = int(m_map->points().size());
    QVERIFY(m_rows > 5);
}

QString TstKorvexctlMonitor::copyExampleProject(const QString &name)
{
    // The four files of the set are copied. Any old copy is removed first, because QFile::copy
    // does not overwrite.
    for (const char *suffix : {"prj", "sg1", "sg2", "sg3"}) {
        const QString target = m_dir.filePath(name + QLatin1Char('.') + QLatin1String(suffix));
        QFile::remove(target);
        if (!QFile::copy(m_source + QStringLiteral("/Projects/example.") + QLatin1String(suffix), target))
            return {};
        // Owner read and write, so the copy can be changed or removed even if the source files are
        // read-only.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return m_dir.filePath(name + QStringLiteral(".prj"));
}

void TstKorvexctlMonitor::everyRowAfterADownload()
{
    // The gateway answers Modbus only once it has restarted with a downloaded configuration.
    SimProcess sim(m_dir.path());
    // This simulator starts without --map, so the first monitor run must time out until a
    // configuration has been downloaded and the gateway restarted.
    const QString port = sim.start({"--baud", "115200"});
    QVERIFY(!port.isEmpty());
    ToolRun run = runKorvexctl({"monitor", m_project, "--port", port, "--once", "--json"});
    // Exit 1, and the first row's error is "timeout".
    QCOMPARE(run.exitCode, 1); // nothing answers yet
    QCOMPARE(jsonLines(run.out).value(0)["rows"].toArray().first().toObject()["error"].toString(),
             QStringLiteral("timeout"));
    run = runKorvexctl({"download", "--quiet", "--port", port, m_data});
    QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    run = runKorvexctl({"restart", "--port", port});
    QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run, &sim)));

    run = runKorvexctl({"monitor", m_project, "--port", port, "--once", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    const QList<QJsonObject> documents = jsonLines(run.out);
    QCOMPARE(documents.size(), 1);
    QCOMPARE(documents.first()["schema"].toInt(), 1);
    const QJsonArray rows = documents.first()["rows"].toArray();
    QCOMPARE(rows.size(), m_rows);
    // The pattern: record i holds (7 i + s) mod 100 at second s of the simulator's clock, the same s
    // for the whole cycle (or the next, should the cycle cross a second).
    std::optional<int> second;
    for (int n = 0; n < rows.size(); ++n) {
        const QJsonObject row = rows.at(n).toObject();
        const QString where =
            QStringLiteral("row %1: %2").arg(n + 1).arg(QString::fromUtf8(QJsonDocument(row).toJson()));
        QCOMPARE(row["row"].toInt(), n + 1);
        QVERIFY2(row["error"].isNull(), qPrintable(where));
        QVERIFY2(!row["registers"].toArray().isEmpty() && !row["modbusValue"].isNull() && !row["nvValue"].isNull(),
                 qPrintable(where));
        QCOMPARE(row["slave"].toInt(), int(m_map->slaveAddress()));
        QVERIFY2(row["ageMs"].toInt(-1) >= 0, qPrintable(where));
        const int index = pointIndex(*m_map, row);
        QVERIFY2(index >= 0, qPrintable(where));
        const PointFormat &format = m_map->points().at(index).format;
        // Raw and scaled rows are skipped, because their NV value is not the record's value as the
        // pattern gives it.
        if (format.mbFormat == MbFormat::Raw || format.mul != 1 || format.div != 1)
            continue;
        const int value = row["nvValue"].toInt();
        // Solves the pattern for s. For index 3 and value 5: 5 − 21 = −16, % 100 keeps −16, then
        // adding 100 and taking % 100 gives 84. For value 25 it gives 4.
        const int s = ((value - 7 * index) % 100 + 100) % 100;
        if (!second)
            second = s;
        // A later row may have been read one second later, and second 99 wraps round to 0.
        QVERIFY2(s == *second || s == (*second + 1) % 100, qPrintable(where));
    }
    // At least one row must have been checked against the pattern.
    QVERIFY(second);
}

void TstKorvexctlMonitor::linesInAPipe()
{
    // In a pipe: one tab-separated line per row and cycle, the rows of --rows in the order given.
    SimProcess sim(m_dir.path());
    // With --map the simulator answers for the built data straight away, with no download needed.
    const QString port = sim.start({"--map", m_data});
    QVERIFY(!port.isEmpty());
    // --rows 3,1-2,2 expands to 3, 1, 2. Row 2 is given twice but appears once, so there are three
    // lines.
    const ToolRun run = runKorvexctl({"monitor", m_project, "--port", port, "--once", "--rows", "3,1-2,2"});
    QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QStringList rowNumbers;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Thirteen tab-separated fields per line: field 0 holds the cycle number and field 1 the
        // row number.
        QCOMPARE(fields.size(), 13);
        QCOMPARE(fields.at(0), QStringLiteral("1"));
        QVERIFY2(!fields.at(7).isEmpty() && fields.at(12).isEmpty(), qPrintable(line));
        rowNumbers << fields.at(1);
    }
    QCOMPARE(rowNumbers, (QStringList {"3", "1", "2"}));
}

void TstKorvexctlMonitor::writtenPointReadsBack()
{
    // The first HOLDING row the gateway writes (Access with W): written, read back, and seen by the
    // monitor afterwards.
    int row = 0;
    // row is the map position plus one, not a Project list row. The first point that is holding,
    // writable, non-raw and unscaled is taken.
    for (int i = 0; i < m_map->points().size() && row == 0; ++i) {
        const SimPoint &p = m_map->points().at(i);
        if (p.holding && p.writable && p.format.mbFormat != MbFormat::Raw && p.format.mul == 1 && p.format.div == 1)
            row = i + 1;
    }
    if (row == 0)
        QSKIP("the example project maps no holding register the gateway writes");
    SimProcess sim(m_dir.path());
    const QString port = sim.start({"--map", m_data});
    QVERIFY(!port.isEmpty());
    // Which row that point is: the monitor says, by its address.
    ToolRun run = runKorvexctl({"monitor", m_project, "--port", port, "--once", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    int projectRow = 0;
    // The monitor's output supplies the Project list row of that point: the row whose table and
    // address match map position row − 1.
    for (const QJsonValue &r : jsonLines(run.out).value(0)["rows"].toArray())
        if (pointIndex(*m_map, r.toObject()) == row - 1)
            projectRow = r.toObject()["row"].toInt();
    QVERIFY(projectRow > 0);
    const QString rowText = QString::number(projectRow);
    // --yes answers the confirmation; without it, a run in a pipe is refused (see writeRefused).
    run = runKorvexctl({"write-point", m_project, "--port", port, "--row", rowText, "--value", "-7", "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    QVERIFY2(run.out.contains(QLatin1String("reads back -7")), qPrintable(run.out));
    run = runKorvexctl({"monitor", m_project, "--port", port, "--once", "--json", "--rows", rowText});
    QVERIFY2(run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    QCOMPARE(jsonLines(run.out).value(0)["rows"].toArray().first().toObject()["nvValue"].toInt(), -7);
}

void TstKorvexctlMonitor::writeRefused_data()
{
    // Refused before the port is touched: the port named does not exist, and the refusal is said
    // instead of a port fault.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // In these rows exit 1 is a refusal of the row or value, and exit 64 an argument error.
    QTest::newRow("no --yes in a pipe") << QStringList {"--row", "1", "--value", "5"} << 1
                                        << "Run again with --yes to answer OK.";
    QTest::newRow("an INPUT row") << QStringList {"--row", "2", "--value", "5", "--yes"} << 1
                                  << "Row 2 cannot be written: it is not a HOLDING register.";
    QTest::newRow("past the last row") << QStringList {"--row", "65535", "--value", "5", "--yes"} << 1
                                       << "Row 65535 is not a row of the Project list.";
    QTest::newRow("out of range") << QStringList {"--row", "1", "--value", "99999999999", "--yes"} << 1
                                  << "the value does not fit the point's Modbus format";
    QTest::newRow("NaN") << QStringList {"--row", "1", "--value", "nan", "--yes"} << 1
                         << "the value is not a number of the point's form";
    QTest::newRow("hex garbage") << QStringList {"--row", "1", "--value", "0x1G", "--yes"} << 1
                                 << "the value is not a number of the point's form";
    QTest::newRow("row 0") << QStringList {"--row", "0", "--value", "5", "--yes"} << 1
                           << "Row 0 is not a row of the Project list.";
    // "1e3" is not accepted as a row number, which makes it an argument error, 64.
    QTest::newRow("row not a number") << QStringList {"--row", "1e3", "--value", "5", "--yes"} << 64 << "--row '1e3'";
    QTest::newRow("no value") << QStringList {"--row", "1", "--yes"} << 64 << "Missing --value V.";
}

void TstKorvexctlMonitor::writeRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const ToolRun run =
        runKorvexctl(QStringList {"write-point", m_project, "--port", m_dir.filePath("no-such-port")} + arguments);
    QVERIFY2(run.exitCode == exitCode && run.err.contains(message), qPrintable(describeRun(run)));
}

void TstKorvexctlMonitor::monitorRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("port"); // a name in the test's folder, made by the test
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList once {"--once"};
    QTest::newRow("row 0") << QStringList {"--rows", "0"} << "none" << 64 << "'0' is not a row number";
    QTest::newRow("a range backwards") << QStringList {"--rows", "5-3"} << "none" << 64 << "'5-3' is not a row number";
    QTest::newRow("a huge range") << QStringList {"--rows", "1-999999999"} << "none" << 64
                                  << "row 999999999 is past the Project list's last row";
    QTest::newRow("a number past int") << QStringList {"--rows", "99999999999999999999"} << "none" << 64
                                       << "is not a row number";
    QTest::newRow("an empty item") << QStringList {"--rows", "1,,2"} << "none" << 64 << "'' is not a row number";
    QTest::newRow("a negative row") << QStringList {"--rows", "-1"} << "none" << 64 << "'-1' is not a row number";
    QTest::newRow("an open range") << QStringList {"--rows", "1-"} << "none" << 64 << "'1-' is not a row number";
    QTest::newRow("a period of 0") << QStringList {"--period", "0"} << "none" << 64 << "--period '0'";
    QTest::newRow("a period too long") << QStringList {"--period", "99999999999"} << "none" << 64
                                       << "--period '99999999999'";
    QTest::newRow("no such port") << once << "none" << 2 << "none";
    QTest::newRow("a regular file") << once << "file" << 2 << "file";
    QTest::newRow("a FIFO") << once << "fifo" << 2 << "fifo";
    QTest::newRow("a dangling symlink") << once << "link" << 2 << "link";
}

void TstKorvexctlMonitor::monitorRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, port);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(port);
    // m_dir is shared by the whole test case, so anything an earlier row made under this name is
    // removed first.
    QFile::remove(path);
    if (port == QLatin1String("file")) {
        QFile file(path);
        // An empty regular file.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (port == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (port == QLatin1String("link")) {
        // A symbolic link to "nowhere", which does not exist.
        QVERIFY(QFile::link(m_dir.filePath("nowhere"), path));
    }
    // Argument errors are found first: with port "none" they still give 64, not 2.
    const ToolRun run = runKorvexctl(QStringList {"monitor", m_project, "--port", path} + arguments, 20000);
    QVERIFY2(run.finished && run.exitCode == exitCode && run.err.contains(message), qPrintable(describeRun(run)));
    // No refusal writes anything to standard output.
    QVERIFY(run.out.isEmpty());
}

void TstKorvexctlMonitor::faultsAreTheRowsErrors_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QString>("error");
    // --drop 3 and --corrupt 3 make the simulator lose or garble every third answer, as the
    // comment in faultsAreTheRowsErrors says.
    QTest::newRow("a dropped answer") << QStringList {"--drop", "3"} << "timeout";
    QTest::newRow("a garbled answer") << QStringList {"--corrupt", "3"} << "CRC error";
}

void TstKorvexctlMonitor::faultsAreTheRowsErrors()
{
    // Every third answer lost or garbled: the rows of that read show the error in that cycle, the
    // other rows their values, and the next cycles go on. Ctrl-C ends it in the middle of a cycle,
    // after whole lines only, and leaves the port for the next command.
    QFETCH(QStringList, fault);
    QFETCH(QString, error);
    SimProcess sim(m_dir.path());
    const QString port = sim.start(QStringList {"--map", m_data} + fault);
    QVERIFY(!port.isEmpty());
    QProcess process;
    // A period of 50 and no --once, so the monitor runs until it is signalled.
    startKorvexctl(process, {"monitor", m_project, "--port", port, "--period", "50", "--json"});
    QVERIFY(process.waitForStarted(5000));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Reads until there are eight lines, 20 seconds have passed, or no more output arrives.
    while (out.count('\n') < 8 && clock.elapsed() < 20000 && process.waitForReadyRead(20000))
        out += process.readAllStandardOutput();
    QTest::qWait(20); // into the next cycle
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit); // ended by the signal, as the other commands
    out += process.readAllStandardOutput();
    // The output ends with a newline, so no partial line was written.
    QVERIFY(out.endsWith('\n'));
    const QList<QJsonObject> cycles = jsonLines(QString::fromUtf8(out));
    QVERIFY2(cycles.size() >= 8, out.constData());
    int mixed = 0, clean = 0;
    for (const QJsonObject &cycle : cycles) {
        QVERIFY(!cycle.isEmpty());
        int failed = 0;
        for (const QJsonValue &r : cycle["rows"].toArray()) {
            const QJsonObject row = r.toObject();
            if (!row["error"].isNull()) {
                QCOMPARE(row["error"].toString(), error);
                ++failed;
            }
        }
        // A cycle is mixed when some rows failed but not all, and clean when none failed. Both
        // kinds must be seen across the cycles.
        mixed += failed > 0 && failed < m_rows;
        clean += failed == 0;
    }
    QVERIFY2(mixed > 0 && clean > 0, out.constData());
    // A new monitor run on the same port must finish with one cycle, which shows the interrupted
    // one released the port.
    const ToolRun again = runKorvexctl({"monitor", m_project, "--port", port, "--once", "--json"}, 20000);
    QVERIFY2(again.finished && jsonLines(again.out).size() == 1, qPrintable(describeRun(again, &sim)));
    sim.stop();
}

QTEST_MAIN(TstKorvexctlMonitor)
#include "tst_korvexctl_monitor.moc"
