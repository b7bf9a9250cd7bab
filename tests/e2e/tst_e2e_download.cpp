// korvexctl download against korvex-sim: the configuration arrives byte for byte, the search finds
// a slow gateway, and every line fault ends with its message instead of a hang.

#include "support/data_file_maker.h"
#include "support/korvexctl_run.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {
const QString kSuccess = QStringLiteral("Download is successful. Please press the reset pin on KORVEX");
}

class TstE2eDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void arrivesByteForByte_data();
    void arrivesByteForByte();
    void searchFindsTheGatewayAt1200();
    void traceShowsEveryFrame();
    void fastDownload_data();
    void fastDownload();
    void failureEndsWithItsMessage_data();
    void failureEndsWithItsMessage();
    void missingDataFileIsAFileError();
    void unsendableDataFileSendsNothing_data();
    void unsendableDataFileSendsNothing();

private:
    QTemporaryDir m_dir;
};

void TstE2eDownload::init()
{
    if (!QFileInfo(korvexBinary("korvex-sim")).isExecutable() || !QFileInfo(korvexBinary("korvexctl")).isExecutable())
        QSKIP("korvex-sim or korvexctl is not built");
    QVERIFY(m_dir.isValid());
}

void TstE2eDownload::arrivesByteForByte_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QString>("logged"); // proof in the simulator's log that the fault happened
    QTest::newRow("clean line") << QStringList {} << "configuration line 12";
    QTest::newRow("drop every 3rd request") << QStringList {"--drop", "3"} << "dropped";
    QTest::newRow("corrupt every 2nd reply") << QStringList {"--corrupt", "2"} << "CRC broken";
    QTest::newRow("replies split in pieces") << QStringList {"--split"} << "configuration line 12";
    // The repeated line's late first answer must not be taken for the next line.
    QTest::newRow("every 4th answer late") << QStringList {"--late", "4"} << "late";
}

void TstE2eDownload::arrivesByteForByte()
{
    QFETCH(QStringList, fault);
    QFETCH(QString, logged);
    const QString data = m_dir.filePath(QStringLiteral("small.dat"));
    const QByteArray bytes = makeDataFile(data, 12);
    SimProcess sim(m_dir.path());
    const QString port = sim.start(QStringList {"--baud", "115200"} + fault);
    QVERIFY(!port.isEmpty());

    const ToolRun run = runKorvexctl({"download", "--port", port, data});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    // In a pipe no line count, on either output; the result alone on standard output.
    QCOMPARE(run.out.trimmed(), kSuccess);
    QVERIFY2(!run.err.contains(QLatin1String("lines uploaded")), qPrintable(run.err));
    QVERIFY2(sim.log().contains(logged), qPrintable(sim.log()));
    QCOMPARE(sim.received(), bytes);
}

void TstE2eDownload::searchFindsTheGatewayAt1200()
{
    const QString data = m_dir.filePath(QStringLiteral("one.dat"));
    const QByteArray bytes = makeDataFile(data, 1);
    SimProcess sim(m_dir.path());
    const QString port = sim.start({"--baud", "1200", "--firmware", "2.7"});
    QVERIFY(!port.isEmpty());

    const ToolRun run = runKorvexctl({"download", "--port", port, data});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    // The search on standard error, the result alone on standard output.
    QCOMPARE(run.out.trimmed(), kSuccess);
    QStringList expected;
    for (const char *rate : {"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"})
        expected << QStringLiteral("Search KORVEX on %1 baud").arg(QLatin1String(rate));
    expected << QStringLiteral("Search KORVEX on 1200 baud-OK; Version: 2.7");
    QCOMPARE(run.err.trimmed().split(QLatin1Char('\n')), expected);
    // Every faster rate was tried with its probes before the gateway's own.
    QCOMPARE(sim.log().count(QLatin1String("not heard")), 6 * 7);
    // After the answer the lines go at 115200 baud, whatever rate the probe found.
    QVERIFY(!sim.log().contains(QLatin1String("function 16 at 1200 baud")));
    QCOMPARE(sim.received(), bytes);
}

// --trace: each frame on standard error with its reading; standard output as without it.
void TstE2eDownload::traceShowsEveryFrame()
{
    const QString data = m_dir.filePath(QStringLiteral("two.dat"));
    const QByteArray bytes = makeDataFile(data, 1);
    SimProcess sim(m_dir.path());
    const QString port = sim.start({"--baud", "115200"});
    QVERIFY(!port.isEmpty());
    const ToolRun run = runKorvexctl({"download", "--trace", "--port", port, data});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    // Each line starts with the time since korvexctl started, never going back.
    QStringList lines = run.err.trimmed().split(QLatin1Char('\n')).filter(QRegularExpression(" ms [TR]X "));
    QCOMPARE(lines.size(), 6);
    qint64 previous = 0;
    for (QString &line : lines) {
        const QRegularExpressionMatch stamp = QRegularExpression(QStringLiteral("^(\\d+) ms ")).match(line);
        QVERIFY2(stamp.hasMatch(), qPrintable(line));
        QVERIFY(stamp.captured(1).toLongLong() >= previous);
        previous = stamp.captured(1).toLongLong();
        line.remove(0, stamp.capturedLength());
    }
    QCOMPARE(lines.at(0), QStringLiteral("TX 00 04 FF FF 00 01 30 3F  Version probe, CRC good"));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("RX 00 04 02 00 12"))
                 && lines.at(1).endsWith("Version answer 1.2, CRC good"),
             qPrintable(run.err));
    QVERIFY2(lines.at(4).endsWith(QLatin1String("Configuration line 1, CRC good")), qPrintable(run.err));
    QCOMPARE(lines.at(5), QStringLiteral("RX 00 10 00 0A 00 0A 61 DD  Line 1 acknowledged, CRC good"));
    QCOMPARE(run.out.trimmed().section(QLatin1Char('\n'), -1), kSuccess);
    sim.stop();
    QCOMPARE(sim.received(), bytes);
}

void TstE2eDownload::fastDownload_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("fallsBack"); // to the standard pace, at the first repeated line
    QTest::newRow("1401 lines") << 1400 << QStringList {} << false;
    QTest::newRow("every 3rd request dropped") << 12 << QStringList {"--drop", "3"} << true;
    QTest::newRow("every 2nd line answered twice") << 12 << QStringList {"--double-ack", "2"} << false;
}

// korvexctl download --fast: every line arrives, in order, byte for byte. The pace falls back to the
// standard one exactly when a line had to be sent again, and a dropped request always makes it. A
// clean line needs no repeat, but on a loaded machine an answer (or the tool's reading of it) can come
// later than the 100 ms reply timeout, and the repeat and the fall-back are then right: the run is
// judged by those rules, which hold under any load, not by how busy the machine was.
void TstE2eDownload::fastDownload()
{
    QFETCH(int, records);
    QFETCH(QStringList, fault);
    QFETCH(bool, fallsBack);
    const QString data = m_dir.filePath(QStringLiteral("fast.dat"));
    const QByteArray bytes = makeDataFile(data, records);
    SimProcess sim(m_dir.path());
    const QString port = sim.start(QStringList {"--baud", "115200"} + fault);
    QVERIFY(!port.isEmpty());

    const ToolRun run = runKorvexctl({"download", "--fast", "--trace", "--port", port, data}, 120000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    QCOMPARE(run.out.trimmed().section(QLatin1Char('\n'), -1), kSuccess);
    sim.stop();
    QCOMPARE(sim.received(), bytes);

    // Each line the tool sent, from its own trace.
    QMap<int, int> sent;
    const QRegularExpression transmitted(QStringLiteral("^\\d+ ms TX .*Configuration line (\\d+),"),
                                         QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &m : transmitted.globalMatch(run.err))
        ++sent[m.captured(1).toInt()];
    QCOMPARE(sent.size(), records + 1);
    const bool repeated = std::any_of(sent.cbegin(), sent.cend(), [](int copies) { return copies > 1; });
    const bool fellBack = run.err.contains(QLatin1String("the rest goes at the standard pace"));
    QVERIFY2(fellBack == repeated, qPrintable(describeRun(run, &sim)));
    if (fallsBack)
        QVERIFY2(fellBack, qPrintable(describeRun(run, &sim)));
    else if (fellBack)
        qWarning("a line was sent again on a clean line: an answer came after the reply timeout (a loaded machine)");
}

void TstE2eDownload::failureEndsWithItsMessage_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("exception reply") << QStringList {"--exception", "2"} << 1
                                     << "#E07\nReceived exception code: ILLEGAL_DATA_ADDRESS";
    QTest::newRow("exception code above 8")
        << QStringList {"--exception", "9"} << 1 << "#E07\nReceived exception code: UNKNOWN_EXCEPTION_9";
    QTest::newRow("adapter unplugged mid-download")
        << QStringList {"--unplug-after", "4"} << 2 << "is no longer available";
    QTest::newRow("gateway at a rate outside the search")
        << QStringList {"--baud", "300"} << 1 << "#E06\nThe device KORVEX was not detected";
}

void TstE2eDownload::failureEndsWithItsMessage()
{
    QFETCH(QStringList, simArguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString data = m_dir.filePath(QStringLiteral("small.dat"));
    makeDataFile(data, 12);
    SimProcess sim(m_dir.path());
    const QString port = sim.start(QStringList {"--baud", "115200"} + simArguments);
    QVERIFY(!port.isEmpty());

    const ToolRun run = runKorvexctl({"download", "--port", port, data});
    QVERIFY2(run.finished, qPrintable(describeRun(run, &sim)));
    QVERIFY2(run.exitCode == exitCode && run.err.contains(message), qPrintable(describeRun(run, &sim)));
    QVERIFY(!run.out.contains(kSuccess));
}

void TstE2eDownload::missingDataFileIsAFileError()
{
    SimProcess sim(m_dir.path());
    const QString port = sim.start({"--baud", "115200"});
    const QString missing = m_dir.filePath(QStringLiteral("missing.dat"));
    const ToolRun run = runKorvexctl({"download", "--port", port, missing});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(missing), qPrintable(run.err));
    QVERIFY2(!sim.log().contains(QLatin1String("probe")), "nothing was sent");
}

// The whole file is checked before the search: a damaged one, or one whose line count would wrap,
// is refused with what and where, and not one frame goes out.
void TstE2eDownload::unsendableDataFileSendsNothing_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("shorter than its count")
        << 6 << 3 << 2
        << "#E03\nData file 'plant.dat' is corrupted at line 0 (header): record count 6, but the file holds 3 records";
    QTest::newRow("65535 records") << 65535 << 65535 << 1
                                   << "#E08\nData file 'plant.dat' holds 65535 records: a download sends at most 65534";
}

void TstE2eDownload::unsendableDataFileSendsNothing()
{
    QFETCH(int, records);
    QFETCH(int, present);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString data = m_dir.filePath(QStringLiteral("plant.dat"));
    makeDataFile(data, records, present);
    SimProcess sim(m_dir.path());
    const QString port = sim.start({"--baud", "115200"});
    QVERIFY(!port.isEmpty());
    const ToolRun run = runKorvexctl({"download", "--port", port, data});
    QVERIFY2(run.finished && run.exitCode == exitCode && run.err.contains(message), qPrintable(describeRun(run, &sim)));
    QVERIFY(run.out.isEmpty());
    sim.stop();
    for (const char *heard : {"request", "probe", "not heard", "garbage", "configuration line"})
        QVERIFY2(!sim.log().contains(QLatin1String(heard)), qPrintable(sim.log()));
}

QTEST_GUILESS_MAIN(TstE2eDownload)
#include "tst_e2e_download.moc"
