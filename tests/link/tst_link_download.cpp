// "Load CFG": search, data file choice, line-by-line download with acknowledgements, and every
// way it ends.

#include "link_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// A data file line: bytes from a pattern, check byte last so that the line sums to 0xAA.
QByteArray line(int seed, quint16 recordCount = 0, bool header = false)
{
    QByteArray line(20, '\0');
    for (int i = 0; i < 19; ++i)
        line[i] = char(seed * 7 + i);
    if (header) {
        line[11] = char(recordCount >> 8);
        line[12] = char(recordCount & 0xFF);
    }
    quint8 sum = 0;
    for (int i = 0; i < 19; ++i)
        sum = quint8(sum + quint8(line.at(i)));
    line[19] = char(quint8(0xAA - sum));
    return line;
}

// Header line saying n records, then `present` record lines, then `tail`.
QByteArray dataFile(quint16 n, int present, const QByteArray &tail = {})
{
    QByteArray bytes = line(0, n, true);
    for (int i = 1; i <= present; ++i)
        bytes += line(i);
    return bytes + tail;
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir::current().filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    return file.fileName();
}

// The start of most download tests: the data file written as plant.dat, chosen in the dialog, and
// Load CFG pressed (the gateway on the port is the test's own).
void startDownload(LinkRig &rig, const QByteArray &file, DownloadPace pace = DownloadPace::Standard)
{
    rig.outlets.dataFilePath = writeFile("plant.dat", file);
    rig.link.startDownload(pace);
}

QList<QByteArray> sentLines(const LinkRig &rig)
{
    QList<QByteArray> lines;
    for (const Write &w : rig.port.writes) {
        if (w.bytes.size() == 29)
            lines << w.bytes;
    }
    return lines;
}

QStringList progress(const LinkRig &rig)
{
    QStringList texts;
    for (const QString &t : rig.outlets.statusTexts) {
        if (t.contains(" lines uploaded") || t.startsWith("Download is"))
            texts << t;
    }
    return texts;
}

const QString kSuccess = QStringLiteral("Download is successful. Please press the reset pin on KORVEX");

// A gateway on the fake port that keeps the configuration lines it is sent: it answers the probe,
// stores each line and acknowledges it after delayOf(line, copy) ms (copy counts the transmissions
// of that line, from 1). lose(line, copy) makes it miss a transmission; a line that comes while an
// acknowledgement of its own is still to go out is ignored, as by a gateway still busy with the
// line before (with busyIgnores); every twiceEvery-th line is acknowledged twice in one block.
struct LineGateway
{
    explicit LineGateway(LinkRig &linkRig)
        : rig(linkRig)
    {
        rig.port.onWrite = [this](const QByteArray &frame) { onFrame(frame); };
    }
    void onFrame(const QByteArray &frame)
    {
        if (frame == versionProbe()) {
            rig.port.pushLater(10, versionAnswer());
            return;
        }
        if (frame.size() != 29 || quint8(frame.at(1)) != 16)
            return;
        const int line = (quint8(frame.at(2)) << 8 | quint8(frame.at(3))) / 10;
        const int copy = ++copies[line];
        if ((lose && lose(line, copy)) || (busyIgnores && busy > 0))
            return;
        lines[line] = frame.mid(7, 20);
        order << line;
        const QByteArray ack = shortAcks ? bareReply(16) : lineAck(quint16(line * 10));
        const bool twice = twiceEvery > 0 && order.size() % twiceEvery == 0;
        ++busy;
        rig.clock.schedule(delayOf ? delayOf(line, copy) : 10, [this, ack, twice, line] {
            --busy;
            ackTimes[line] << rig.clock.now();
            rig.port.push(twice ? ack + ack : ack);
        });
    }
    QByteArray received() const
    {
        QByteArray bytes;
        for (const auto &[index, line] : lines)
            bytes += line;
        return bytes;
    }
    // When the link first wrote a line.
    qint64 firstWriteOf(int line) const
    {
        for (const Write &w : rig.port.writes)
            if (w.bytes.size() == 29 && (quint8(w.bytes.at(2)) << 8 | quint8(w.bytes.at(3))) == line * 10)
                return w.at;
        return -1;
    }

    LinkRig &rig;
    bool shortAcks = false;
    bool busyIgnores = false;
    int twiceEvery = 0;
    std::function<int(int line, int copy)> delayOf;
    std::function<bool(int line, int copy)> lose;
    std::map<int, QByteArray> lines;
    std::map<int, int> copies;
    std::map<int, QList<qint64>> ackTimes;
    QList<int> order;
    int busy = 0;
};
} // namespace

class TstLinkDownload : public QObject
{
    Q_OBJECT
private slots:
    void download_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("linesSent");
        QTest::addColumn<QStringList>("progress");
        QTest::newRow("three records") << 3 << 4
                                       << QStringList {"1 lines of 4 lines uploaded", "2 lines of 4 lines uploaded",
                                                       "3 lines of 4 lines uploaded", kSuccess};
        QTest::newRow("no records") << 0 << 1 << QStringList {kSuccess};
    }
    void download()
    {
        QFETCH(int, n);
        QFETCH(int, linesSent);
        QFETCH(QStringList, progress);
        LinkRig rig;
        ScriptedGateway gw(rig);
        const QByteArray file = dataFile(quint16(n), n);
        startDownload(rig, file);
        QVERIFY(!rig.outlets.loadCfgEnabled);
        rig.advance(2000);

        QCOMPARE(rig.outlets.dialogCount, 1);
        const QList<QByteArray> lines = sentLines(rig);
        QCOMPARE(lines.size(), linesSent);
        for (int i = 0; i < lines.size(); ++i) {
            FrameBuffer tx;
            buildConfigLine(tx, quint16(i), reinterpret_cast<const quint8 *>(file.constData()) + 20 * i);
            QCOMPARE(lines.at(i), tx.bytes());
        }
        QCOMPARE(::progress(rig), progress);
        QVERIFY(rig.outlets.errors.isEmpty());
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(!rig.link.dataFileOpen());
        QVERIFY(rig.link.isIdle());
        for (const Write &w : rig.port.writes)
            if (w.bytes.size() == 29)
                QCOMPARE(w.rate, 115200);
    }

    // The dialog opens after the version answer; status shows the search result first.
    void versionShownBeforeDialog()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        QString statusAtDialog;
        rig.outlets.duringDialog = [&] { statusAtDialog = rig.outlets.lastStatus(); };
        rig.link.startDownload();
        rig.advance(100);
        QCOMPARE(statusAtDialog, QStringLiteral("Search KORVEX on 115200 baud-OK; Version: 1.2"));
    }

    // The whole file is checked before its first line goes out, as `korvexctl dump` checks it: a
    // damaged one is refused naming its first bad line, and no line is sent.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        const QString corrupted = QStringLiteral("#E03\r\nData file 'broken.dat' is corrupted at ");
        QTest::newRow("shorter than its count")
            << dataFile(3, 2) << corrupted + "line 0 (header): record count 3, but the file holds 2 records";
        QTest::newRow("longer than its count")
            << dataFile(2, 3) << corrupted + "line 0 (header): record count 2, but the file holds 3 records";
        QByteArray badSum = dataFile(3, 3);
        badSum[65] = char(badSum.at(65) + 1); // inside line 3, the last
        QTest::newRow("last line's sum wrong") << badSum << corrupted + "line 3: bad check byte";
        QTest::newRow("bytes after the last line")
            << dataFile(3, 3, line(99).left(7)) << corrupted + "line 4: 7 bytes instead of 20";
        QTest::newRow("header cut short") << dataFile(3, 3).left(19) << corrupted + "line 0: 19 bytes instead of 20";
        QTest::newRow("empty file") << QByteArray() << corrupted + "line 0 (header): the file is empty";
        // Its lines, records + 1, would be counted in 16 bits as 0: the download would end after line 0
        // and call that a success.
        QTest::newRow("line count wraps")
            << dataFile(0xFFFF, 0xFFFF)
            << "#E08\r\nData file 'broken.dat' holds 65535 records: a download sends at most 65534 (it counts the "
               "records + 1 lines in 16 bits)";
    }
    void damagedFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        LinkRig rig;
        ScriptedGateway gw(rig);
        rig.outlets.dataFilePath = writeFile("broken.dat", file);
        rig.link.startDownload();
        rig.advance(2000);
        QCOMPARE(sentLines(rig).size(), 0);
        QCOMPARE(rig.outlets.errors, QStringList {error});
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Search KORVEX on 115200 baud-OK; Version: 1.2"));
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(!rig.link.dataFileOpen());
        QVERIFY(rig.link.isIdle());
    }

    // The largest file a download can count: every one of its 65,535 lines goes out and is
    // acknowledged before the success.
    void largestFileSendsEveryLine()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.delay = 1;
        rig.outlets.dataFilePath = writeFile("large.dat", dataFile(0xFFFE, 0xFFFE));
        rig.link.startDownload(DownloadPace::Fast);
        rig.advance(65535LL * 10);
        QCOMPARE(sentLines(rig).size(), 65535);
        QCOMPARE(sentLines(rig).last().mid(2, 2), QByteArray::fromHex("FFEC")); // 655340 mod 65536
        QVERIFY(rig.outlets.statusTexts.contains("65534 lines of 65535 lines uploaded"));
        QCOMPARE(progress(rig).last(), kSuccess);
    }

    void dialogCancelled()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        rig.link.startDownload();
        rig.advance(2000);
        QCOMPARE(rig.outlets.dialogCount, 1);
        QVERIFY(sentLines(rig).isEmpty());
        QVERIFY(rig.outlets.errors.isEmpty());
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(rig.link.isIdle());
    }

    void fileCannotBeOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.dat";
        // A FIFO would block the open for good: the download never started and the window hung.
        QTest::newRow("a FIFO") << "fifo.dat";
        QTest::newRow("a symbolic link to the FIFO") << "fifo-link.dat";
        QTest::newRow("a folder") << "folder.dat";
        // On Windows a device (the null device, whatever the folder); elsewhere a missing file.
        QTest::newRow("a Windows device name") << "nul.dat";
    }
    void fileCannotBeOpened()
    {
        QFETCH(QString, name);
        LinkRig rig;
        ScriptedGateway gw(rig);
        rig.outlets.dataFilePath = QDir::current().filePath(name);
        if (name.startsWith(QLatin1String("fifo"))) {
#ifdef Q_OS_UNIX
            if (!QFileInfo::exists("fifo.dat"))
                QCOMPARE(::mkfifo("fifo.dat", 0600), 0);
            if (name == QLatin1String("fifo-link.dat") && !QFileInfo(name).isSymLink())
                QVERIFY(QFile::link("fifo.dat", name));
#else
            QSKIP("FIFOs are POSIX only (a Windows device name is the last row)");
#endif
        }
        if (name == QLatin1String("folder.dat"))
            QVERIFY(QDir::current().mkpath(name));
        rig.link.startDownload();
        rig.advance(2000);
        QCOMPARE(rig.outlets.errors.size(), 1);
        QVERIFY2(rig.outlets.errors.first().startsWith(
                     "#E03\r\nData file '" + QDir::toNativeSeparators(rig.outlets.dataFilePath) + "' cannot be opened"),
                 qPrintable(rig.outlets.errors.first()));
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(sentLines(rig).isEmpty());
    }

    // An unanswered line goes out 6 times, one reply timeout apart, then communication is lost.
    void unansweredLine()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.onFrameHook = [&](const QByteArray &frame) { gw.ackLines = !(frame.size() == 29 && frame.at(3) == 10); };
        startDownload(rig, dataFile(3, 3));
        rig.advance(3000);
        QList<qint64> line1Times;
        for (const Write &w : rig.port.writes)
            if (w.bytes.size() == 29 && w.bytes.at(3) == 10)
                line1Times << w.at;
        QCOMPARE(line1Times.size(), 6);
        for (int i = 1; i < 6; ++i)
            QCOMPARE(line1Times.at(i) - line1Times.at(i - 1), qint64(100));
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Loss of communication with the device KORVEX"));
        QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nLoss of communication with the device KORVEX"});
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(!rig.link.dataFileOpen());
    }

    // Noise instead of an acknowledgement repeats the line after the reply timeout, and the repeat
    // counts toward the six transmissions.
    void crcFailureRepeatsLine()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3));
        rig.advance(35); // probe 5, answer 15, frame ends 35, line 0 out
        QCOMPARE(sentLines(rig).size(), 1);
        const qint64 sentAt = rig.port.writes.last().at;
        rig.port.pushLater(30, QByteArray::fromHex("00107711"));
        // Repeated at the reply timeout: the broken frame does not put it off.
        rig.advance(99);
        QCOMPARE(sentLines(rig).size(), 1);
        rig.advance(1);
        QCOMPARE(sentLines(rig).size(), 2);
        QCOMPARE(rig.port.writes.last().at, sentAt + 100);
        QCOMPARE(rig.link.retryCount(), qint8(1));
        rig.advance(400);
        QCOMPARE(sentLines(rig).size(), 6);
        rig.advance(100);
        QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nLoss of communication with the device KORVEX"});
    }

    // Line 1 times out and goes again; both acknowledgements of line 1 then arrive late. The
    // second one must not be counted for line 2.
    void lateSecondAckIsStale()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3));
        rig.advance(35);
        rig.port.push(lineAck(0));
        rig.advance(20); // line 1 out
        QCOMPARE(rig.link.lineIndex(), quint16(1));
        rig.advance(100); // line 1 again
        QCOMPARE(sentLines(rig).size(), 3);
        rig.port.push(lineAck(10));
        rig.advance(20); // line 2 out
        QCOMPARE(rig.link.lineIndex(), quint16(2));
        rig.port.push(lineAck(10));
        rig.advance(20);
        QCOMPARE(rig.link.lineIndex(), quint16(2));
        QCOMPARE(sentLines(rig).size(), 4);
        QCOMPARE(sentLines(rig).last().at(3), char(20));
        // Line 2 is still awaited: its own acknowledgement moves on.
        rig.port.push(lineAck(20));
        rig.advance(20);
        QCOMPARE(rig.link.lineIndex(), quint16(3));
        rig.port.push(lineAck(30));
        rig.advance(20);
        QCOMPARE(progress(rig).last(), kSuccess);
        QVERIFY(rig.outlets.errors.isEmpty());
    }

    // A stale acknowledgement with nothing else arriving: line 1 is repeated at its reply timeout,
    // not left waiting.
    void staleAckReArmsReplyTimeout()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3));
        rig.advance(35);
        rig.port.push(lineAck(0));
        rig.advance(20);
        rig.port.push(lineAck(0)); // stale: line 1 is outstanding
        rig.advance(123);
        QCOMPARE(rig.link.lineIndex(), quint16(1));
        QCOMPARE(sentLines(rig).size(), 3);
        QCOMPARE(sentLines(rig).last().at(3), char(10));
    }

    // Gateways that answer with the function byte only are taken as before.
    void shortAcksAreTaken()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.shortAcks = true;
        startDownload(rig, dataFile(3, 3));
        rig.advance(2000);
        QCOMPARE(sentLines(rig).size(), 4);
        QCOMPARE(progress(rig).last(), kSuccess);
    }

    // A gateway that acknowledges a line twice at once, without echoing the register: the second
    // answer began before the next line went out, so it cannot be that line's. (Counted for it, the
    // line after would go out while the gateway is still busy and be lost, the download "successful".)
    void doubleShortAckCountsOnce()
    {
        LinkRig rig;
        LineGateway gw(rig);
        gw.shortAcks = true;
        gw.busyIgnores = true;
        gw.twiceEvery = 2;
        const QByteArray file = dataFile(6, 6);
        startDownload(rig, file);
        rig.advance(5000);
        QCOMPARE(progress(rig).last(), kSuccess);
        QCOMPARE(gw.received(), file);
        QCOMPARE(gw.order, (QList<int> {0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(sentLines(rig).size(), 7);
    }

    // Line 1's answer comes just after its reply timeout, when the repeat is out; the repeat's
    // answer follows later, and the first copy of line 2 is lost. Without an echo the repeat's
    // answer looks like line 2's: line 2 goes out only once it is in.
    void lateShortAckIsNotCountedForTheNextLine()
    {
        LinkRig rig;
        LineGateway gw(rig);
        gw.shortAcks = true;
        gw.delayOf = [](int line, int copy) { return line == 1 ? (copy == 1 ? 110 : 50) : 10; };
        gw.lose = [](int line, int copy) { return line == 2 && copy == 1; };
        const QByteArray file = dataFile(3, 3);
        startDownload(rig, file);
        rig.advance(5000);
        QCOMPARE(progress(rig).last(), kSuccess);
        QVERIFY(rig.outlets.errors.isEmpty());
        QCOMPARE(gw.received(), file);
        QCOMPARE(gw.ackTimes[1].size(), 2);
        QVERIFY(gw.firstWriteOf(2) > gw.ackTimes[1].last());
        QCOMPARE(gw.copies[2], 2); // the lost copy was repeated
    }

    // When the repeat's answer never comes, the next line waits one answer's time, no longer.
    void settlingEndsAfterOneReplyBound()
    {
        LinkRig rig;
        LineGateway gw(rig);
        gw.shortAcks = true;
        gw.delayOf = [](int line, int copy) { return line == 1 && copy == 1 ? 110 : 10; };
        gw.lose = [](int line, int copy) { return line == 1 && copy == 2; };
        const QByteArray file = dataFile(3, 3);
        startDownload(rig, file);
        rig.advance(5000);
        QCOMPARE(progress(rig).last(), kSuccess);
        QCOMPARE(gw.received(), file);
        // Counted at the end of its silence, then 100 + 3 + 20 ms of quiet.
        QCOMPARE(gw.firstWriteOf(2), gw.ackTimes[1].first() + 20 + 123);
    }

    // Echoing acknowledgements carry their line: the next line follows at once, even after a repeat.
    void echoAckAfterRepeatNeedsNoWait()
    {
        LinkRig rig;
        LineGateway gw(rig);
        gw.delayOf = [](int line, int copy) { return line == 1 && copy == 1 ? 110 : 10; };
        const QByteArray file = dataFile(3, 3);
        startDownload(rig, file);
        rig.advance(5000);
        QCOMPARE(progress(rig).last(), kSuccess);
        QCOMPARE(gw.received(), file);
        QCOMPARE(gw.firstWriteOf(2), gw.ackTimes[1].first() + 20);
    }

    // Another device sends a few bytes every 60 ms: every byte restarts the 20 ms silence and no
    // frame passes, yet each transmission waits no longer than its bound (reply timeout, a 32-byte
    // frame, the silence: 123 ms at 115200 baud), and the sixth ends the operation.
    void chatterCannotPostponeTheEnd_data()
    {
        QTest::addColumn<bool>("download"); // else a restart
        QTest::newRow("download line") << true;
        QTest::newRow("restart request") << false;
    }
    void chatterCannotPostponeTheEnd()
    {
        QFETCH(bool, download);
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        rig.outlets.dataFilePath = writeFile("plant.dat", dataFile(3, 3));
        if (download) {
            rig.link.startDownload();
            rig.advance(35); // line 0 is out
        } else {
            rig.link.restartGateway();
            rig.advance(5);
        }
        const QByteArray request = rig.port.writes.last().bytes;
        const qint64 firstAt = rig.port.writes.last().at;
        std::function<void()> chatter = [&] {
            rig.port.push(QByteArray::fromHex("A55A33"));
            rig.clock.schedule(60, chatter);
        };
        rig.clock.schedule(7, chatter);
        rig.advance(6 * 123);
        QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nLoss of communication with the device KORVEX"});
        QCOMPARE(rig.port.writesOf(request), 6);
        QVERIFY(!rig.port.opened);
        QVERIFY(rig.link.isIdle());
        qint64 previous = firstAt;
        for (const Write &w : rig.port.writes) {
            if (w.bytes != request || w.at == firstAt)
                continue;
            QVERIFY2(w.at - previous <= 123, qPrintable(QString::number(w.at - previous)));
            previous = w.at;
        }
        QVERIFY(rig.outlets.loadCfgEnabled);
    }

    // Fast pace: an echoing acknowledgement ends once its 8 bytes are in with a good CRC, and the
    // next line follows after the inter-frame gap (2 ms at 115200 baud), not after 20 ms of silence.
    void fastAckEndsByItsLength()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.delay = 3;
        const QByteArray file = dataFile(3, 3);
        startDownload(rig, file, DownloadPace::Fast);
        rig.advance(2000);
        QCOMPARE(progress(rig),
                 (QStringList {"1 lines of 4 lines uploaded", "2 lines of 4 lines uploaded",
                               "3 lines of 4 lines uploaded", kSuccess}));
        QList<qint64> at;
        for (const Write &w : rig.port.writes)
            if (w.bytes.size() == 29)
                at << w.at;
        QCOMPARE(at.size(), 4);
        for (int i = 1; i < at.size(); ++i)
            QCOMPARE(at.at(i) - at.at(i - 1), qint64(3 + 2));
        QCOMPARE(rig.link.pace(), DownloadPace::Fast);
        QVERIFY(!rig.port.opened);
    }

    // What is not a whole acknowledgement still ends by the silence: an acknowledgement without the
    // echo, and one that comes in pieces stays open until its last byte.
    void fastPaceOtherRepliesEndBySilence()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.shortAcks = true;
        gw.delay = 3;
        startDownload(rig, dataFile(3, 3), DownloadPace::Fast);
        rig.advance(2000);
        QList<qint64> at;
        for (const Write &w : rig.port.writes)
            if (w.bytes.size() == 29)
                at << w.at;
        QCOMPARE(at.size(), 4);
        QCOMPARE(at.at(2) - at.at(1), qint64(3 + 20));
        QCOMPARE(progress(rig).last(), kSuccess);
    }

    // Bytes during the gap (a second answer to the line just acknowledged) are dropped and the
    // gap begins again after them.
    void fastGapWaitsForTheLineToFallQuiet()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3), DownloadPace::Fast);
        rig.advance(35); // line 0 out
        QCOMPARE(sentLines(rig).size(), 1);
        rig.port.push(lineAck(0));
        rig.advance(1);
        rig.port.push(lineAck(0)); // the same answer again, 1 ms later
        rig.advance(1);
        QCOMPARE(sentLines(rig).size(), 1);
        rig.advance(1);
        QCOMPARE(sentLines(rig).size(), 2);
        QCOMPARE(rig.link.lineIndex(), quint16(1));
        rig.port.push(lineAck(10));
        rig.advance(2);
        QCOMPARE(rig.link.lineIndex(), quint16(2));
    }

    // The end of a second answer to the line before, then the outstanding line's own echoing
    // acknowledgement, in one block: the acknowledgement still counts (at once at the fast pace).
    void ownAckBehindLeftoverBytes_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::addColumn<int>("countedAfter");
        QTest::newRow("standard") << false << 20;
        QTest::newRow("fast") << true << 0;
    }
    void ownAckBehindLeftoverBytes()
    {
        QFETCH(bool, fast);
        QFETCH(int, countedAfter);
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3), fast ? DownloadPace::Fast : DownloadPace::Standard);
        rig.advance(35);
        rig.port.push(lineAck(0));
        rig.advance(20);
        QCOMPARE(rig.link.lineIndex(), quint16(1));
        rig.port.push(lineAck(0).right(3) + lineAck(10));
        rig.advance(countedAfter);
        QCOMPARE(rig.link.lineIndex(), quint16(2));
        QCOMPARE(rig.link.pace(), fast ? DownloadPace::Fast : DownloadPace::Standard);
    }

    // An exception reply of 5 bytes ends the fast download at once.
    void fastExceptionEndsByItsLength()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3), DownloadPace::Fast);
        rig.advance(35);
        rig.port.push(exceptionFrame(0x90, 4));
        QCOMPARE(rig.outlets.errors, QStringList {"#E07\r\nReceived exception code: SLAVE_DEVICE_FAILURE"});
        QVERIFY(!rig.link.dataFileOpen());
    }

    // At the first repeat the download drops to the standard pace for the rest of it and says so.
    void fastFallsBackAtTheFirstRepeat()
    {
        LinkRig rig;
        LineGateway gw(rig);
        gw.delayOf = [](int, int) { return 3; };
        gw.lose = [](int line, int copy) { return line == 1 && copy == 1; };
        const QByteArray file = dataFile(3, 3);
        startDownload(rig, file, DownloadPace::Fast);
        rig.advance(2000);
        QCOMPARE(gw.received(), file);
        QCOMPARE(rig.link.pace(), DownloadPace::Standard);
        QVERIFY(rig.outlets.statusTexts.contains(
            "Fast download: the gateway missed line 1, the rest goes at the standard pace"));
        QCOMPARE(progress(rig),
                 (QStringList {"1 lines of 4 lines uploaded", "2 lines of 4 lines uploaded (standard pace)",
                               "3 lines of 4 lines uploaded (standard pace)", kSuccess}));
        // After the fall-back each acknowledgement ends by the silence again.
        QCOMPARE(gw.firstWriteOf(3) - gw.ackTimes[2].first(), qint64(20));
        QCOMPARE(gw.firstWriteOf(1) - gw.ackTimes[0].first(), qint64(2));
    }

    void exceptionDuringDownload()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3));
        rig.advance(35);
        rig.port.push(exceptionFrame(0x90, 3));
        rig.advance(20);
        QCOMPARE(rig.outlets.errors, QStringList {"#E07\r\nReceived exception code: ILLEGAL_DATA_VALUE"});
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(rig.outlets.discoverEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(!rig.link.dataFileOpen());
    }

    // An acknowledgement-shaped frame outside a download is not taken as one.
    void ackOutsideDownloadIsDropped()
    {
        LinkRig rig;
        rig.link.restartGateway();
        rig.advance(5);
        rig.port.push(lineAck(0));
        rig.advance(123);
        QCOMPARE(rig.port.writesOf(restartRequest()), 2);
    }

    // A second answer to a repeated probe, arriving once line 0 is out, is stale.
    void lateVersionAnswerDuringDownloadIsStale()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3));
        rig.advance(35);
        QCOMPARE(sentLines(rig).size(), 1);
        rig.port.push(versionAnswer());
        rig.advance(20);
        QCOMPARE(rig.outlets.dialogCount, 1);
        rig.advance(103);
        QCOMPARE(sentLines(rig).size(), 2); // line 0 repeated, not left waiting
        QCOMPARE(rig.link.operation(), LinkOperation::DownloadLine);
    }

    // The dialog is modal and runs the event loop: bytes and timer ticks that come meanwhile must
    // not start a second dialog or disturb the download.
    void eventsDuringDialog()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        rig.outlets.duringDialog = [&] {
            rig.port.push(QByteArray::fromHex("0001"));
            rig.advance(500);
        };
        startDownload(rig, dataFile(3, 3));
        rig.advance(3000);
        QCOMPARE(rig.outlets.dialogCount, 1);
        QCOMPARE(sentLines(rig).size(), 4);
        QCOMPARE(progress(rig).last(), kSuccess);
        QVERIFY(rig.outlets.errors.isEmpty());
    }

    void portGoneDuringDownload()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3));
        rig.advance(35);
        QVERIFY(rig.link.dataFileOpen());
        rig.port.listener->onPortGone(QStringLiteral("The far side closed."));
        QCOMPARE(rig.outlets.errors,
                 QStringList {"#E06\r\nThe serial port ttyS0 is no longer available. The far side closed."});
        QVERIFY(!rig.link.dataFileOpen());
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(!rig.port.opened);
        rig.advance(5000);
        QCOMPARE(sentLines(rig).size(), 1);
    }

    // Another command during a download ends it: file released, "Load CFG" enabled again.
    void discoverDuringDownload()
    {
        LinkRig rig;
        rig.project.deviceList.setCell(DevCol::DeviceName, 1, "Dev1");
        ScriptedGateway gw(rig);
        gw.ackLines = false;
        startDownload(rig, dataFile(3, 3));
        rig.advance(35);
        rig.link.startDiscovery();
        QVERIFY(!rig.link.dataFileOpen());
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(!rig.outlets.discoverEnabled);
        QCOMPARE(rig.link.operation(), LinkOperation::SearchForDiscovery);
        rig.advance(1000);
        QCOMPARE(sentLines(rig).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstLinkDownload)
#include "tst_link_download.moc"
