// The real korvex-sim on a pseudo-terminal, talked to through plain POSIX calls: the pty layer, the
// pacing of replies and the faults that only show in time. Real processes, so real time, kept short.

#include "link/framing.h"
#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One read from the line, stamped with the milliseconds since the last write, or since the first
// collect when nothing has been written yet.
struct Chunk
{
    qint64 atMs;
    QByteArray bytes;
};

// The tool's side of the line.
class PtyClient
{
public:
    ~PtyClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The descriptor is non-blocking, so the read after each poll returns whatever is there and
    // never stalls the test. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    bool open(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return m_fd >= 0;
    }
    // cfmakeraw turns off echo and line editing, so the bytes pass through unchanged in both
    // directions. The return values are not checked, so a failed call leaves the old settings
    // without any notice.
    void setBaud(speed_t speed)
    {
        termios t {};
        tcgetattr(m_fd, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(m_fd, TCSANOW, &t);
    }
    void write(const QByteArray &bytes)
    {
        // Restarting the clock here makes every later Chunk::atMs count from the moment the
        // request went out. The timing checks in the tests rely on this.
        m_clock.start();
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // Everything that arrives until quietMs pass without a byte; the first byte may take up to
    // firstMs (a loaded machine delays the simulator).
    QList<Chunk> collect(int quietMs, int firstMs = 2000)
    {
        QList<Chunk> chunks;
        if (!m_clock.isValid())
            m_clock.start();
        for (;;) {
            pollfd p {m_fd, POLLIN, 0};
            // The first wait is firstMs and every later one is quietMs, and a timeout ends the
            // collection. For example, collect(150) waits up to 2000 ms for the first byte, then
            // returns once 150 ms pass with no byte.
            if (poll(&p, 1, chunks.isEmpty() ? firstMs : quietMs) <= 0)
                break;
            // A hang-up ends the collection with hungUp set. unplugHangsUpTheLine depends on this
            // flag.
            if (p.revents & (POLLHUP | POLLERR)) {
                hungUp = true;
                break;
            }
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                // Only a read error of EIO counts as a hang-up. End of file or any other error
                // just ends the collection.
                hungUp = n < 0 && errno == EIO;
                break;
            }
            chunks.append({m_clock.elapsed(), QByteArray(buffer, n)});
        }
        return chunks;
    }
    // Everything that arrives within ms.
    QByteArray collectFor(int ms)
    {
        QByteArray all;
        QElapsedTimer clock;
        clock.start();
        // The time left is recomputed from the clock on each pass. Timeouts and hang-ups do not
        // end the loop early, so it always runs for the full ms.
        for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
            pollfd p {m_fd, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0 || (p.revents & (POLLHUP | POLLERR)))
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                all.append(buffer, n);
        }
        return all;
    }
    // Concatenates the chunks in the order they arrived, so frame checks see the reply as one
    // piece.
    static QByteArray joined(const QList<Chunk> &chunks)
    {
        QByteArray all;
        for (const Chunk &c : chunks)
            all += c.bytes;
        return all;
    }
    // Only collect sets this flag, and it is never reset.
    bool hungUp = false;

private:
    int m_fd = -1;
    QElapsedTimer m_clock;
};

const QByteArray kProbe = QByteArray::fromHex("0004FFFF0001303F");

// Wraps one configuration line in the link's framing. The callers here always pass 20-byte lines.
QByteArray configLine(quint16 index, const QByteArray &line)
{
    FrameBuffer tx;
    buildConfigLine(tx, index, reinterpret_cast<const quint8 *>(line.constData()));
    return tx.bytes();
}

} // namespace

class TstSimProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printsItsPathAndKeepsALink();
    void probeWaitsForTheWireTime();
    void probeAtAnotherRateIsNotHeard();
    void splitRepliesComeInShortPieces();
    void savesTheConfigurationItReceived();
    void servicePinFromStandardInputAndAfterAProbe();
    void noiseWhileIdle();
    void doubleAckComesAsTwoFrames();
    void chatterKeepsClearOfReplies();
    void unplugHangsUpTheLine();

private:
    // init creates both members fresh for each test, so every test gets its own simulator and
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimProcess> m_sim;
};

void TstSimProcess::init()
{
    // The tests skip rather than fail when the simulator binary is missing from KORVEX_BIN_DIR.
    if (!QFileInfo(SimProcess::binary()).isExecutable())
        QSKIP("korvex-sim is not built");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<SimProcess>(m_dir->path());
}

void TstSimProcess::cleanup()
{
    // The simulator goes first: its destructor stops the process, whose log and saved
    // configuration live in the folder, and only then is the folder removed.
    m_sim.reset();
    m_dir.reset();
}

void TstSimProcess::printsItsPathAndKeepsALink()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKORVEX"));
    // The link is placed in a separate temporary folder so the test can check afterwards whether
    // it is gone.
    const QString path = m_sim->start({"--link", link});
    QVERIFY(path.startsWith(QLatin1String("/dev/")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);
    PtyClient client;
    QVERIFY(client.open(link));
    m_sim->stop();
    QCOMPARE(m_sim->exitCode(), 0);
    // The check runs after stop, so it tests that the simulator removed the link when it quit.
    QVERIFY2(!QFileInfo(link).isSymLink(), "the link goes with the simulator");
}

void TstSimProcess::probeWaitsForTheWireTime()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--baud", "1200", "--firmware", "3.4", "--quiet"})));
    client.setBaud(B1200);
    client.write(kProbe);
    const QList<Chunk> chunks = client.collect(150);
    const QByteArray reply = PtyClient::joined(chunks);
    QVERIFY(checkFrame(reply));
    QCOMPARE(versionText(quint8(reply.at(4))), QStringLiteral("3.4"));
    // On a wire at 1200 baud the 8 request bytes take 67 ms; the answer cannot start sooner.
    QVERIFY2(chunks.first().atMs >= 66, qPrintable(QString::number(chunks.first().atMs)));
}

void TstSimProcess::probeAtAnotherRateIsNotHeard()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--baud", "1200", "--quiet"})));
    // The client runs at 115200 while the simulator runs at 1200. The 300 ms first wait is long
    // enough for a reply that was heard.
    client.setBaud(B115200);
    client.write(kProbe);
    QVERIFY(client.collect(200, 300).isEmpty());
}

void TstSimProcess::splitRepliesComeInShortPieces()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--baud", "115200", "--split", "--quiet"})));
    client.setBaud(B115200);
    client.write(kProbe);
    const QList<Chunk> chunks = client.collect(100);
    QVERIFY(checkFrame(PtyClient::joined(chunks)));
    QVERIFY2(chunks.size() >= 2, "the reply comes in pieces");
    // Every gap between consecutive pieces must stay under 20 ms, measured from one arrival time
    // to the next.
    for (int i = 1; i < chunks.size(); ++i)
        QVERIFY2(chunks[i].atMs - chunks[i - 1].atMs < 20, "no pause long enough to end the frame");
}

void TstSimProcess::savesTheConfigurationItReceived()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--quiet"}))); // saves what it receives to configPath
    client.setBaud(B115200);
    QByteArray header(20, '\0');
    header[12] = 1; // one record line after the header
    const QByteArray record(20, '\x42');
    client.write(configLine(0, header));
    // Only the first six bytes of the acknowledgement are compared.
    QCOMPARE(PtyClient::joined(client.collect(50)).left(6), QByteArray::fromHex("00100000000A"));
    client.write(configLine(1, record));
    // The second line completes the single record the header announced.
    QVERIFY(checkFrame(PtyClient::joined(client.collect(50))));
    // Written before the last acknowledgement went out.
    QCOMPARE(m_sim->received(), header + record);
}

void TstSimProcess::servicePinFromStandardInputAndAfterAProbe()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--baud", "115200", "--service-pin-after", "50", "--quiet", "--device",
                                      "0A0B0C0D0E0F,0102030405060708,2C,1,2,2"})));
    client.setBaud(B115200);
    QVERIFY(m_sim->pressServicePin());
    QByteArray pin = PtyClient::joined(client.collect(100));
    QVERIFY(checkFrame(pin));
    QCOMPARE(quint8(pin.at(1)), Fn::ServicePin);
    QCOMPARE(neuronIdText(reinterpret_cast<const quint8 *>(pin.constData() + 3)), QStringLiteral("0A0B0C0D0E0F"));

    client.write(kProbe);
    const QList<Chunk> chunks = client.collect(500);
    const QByteArray all = PtyClient::joined(chunks);
    // The probe's answer comes first, and the pin frame follows as a repeat of the frame the
    // console press produced.
    QCOMPARE(all.size(), 7 + pin.size());
    QCOMPARE(all.mid(7), pin);
    // Times count from the probe's write, so this shows the pin frame came at least 50 ms after
    // the request.
    QVERIFY2(chunks.last().atMs >= 50, "the pin is pressed after the probe's answer");
}

void TstSimProcess::noiseWhileIdle()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--noise", "--quiet"})));
    client.setBaud(B115200);
    QVERIFY(!client.collect(100).isEmpty());
}

void TstSimProcess::doubleAckComesAsTwoFrames()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--double-ack", "1", "--ack", "short", "--quiet"})));
    client.setBaud(B115200);
    QByteArray header(20, '\0');
    header[12] = 1;
    client.write(configLine(0, header));
    QByteArray shortAck = QByteArray::fromHex("0010");
    appendCrc(shortAck);
    // Both acknowledgements must arrive whole and back to back, with nothing between or after them
    // within the quiet period.
    QCOMPARE(PtyClient::joined(client.collect(100)), shortAck + shortAck);
}

// Another device's stray bytes come every 30 ms but never inside the gateway's reply.
void TstSimProcess::chatterKeepsClearOfReplies()
{
    PtyClient client;
    QVERIFY(client.open(m_sim->start({"--baud", "115200", "--chatter", "30", "--quiet"})));
    client.setBaud(B115200);
    // The wait gives the chatter time to start before the probe is sent.
    QTest::qWait(100);
    client.write(kProbe);
    const QByteArray all = client.collectFor(300);
    QByteArray sealed = QByteArray::fromHex("0004020012");
    appendCrc(sealed);
    QVERIFY2(all.contains(sealed), qPrintable(all.toHex(' ')));
    // Requires at least 15 bytes beyond the sealed reply within the 300 ms window.
    QVERIFY2(all.size() >= sealed.size() + 3 * 5, "chatter kept coming");
}

void TstSimProcess::unplugHangsUpTheLine()
{
    PtyClient client;
    // With --unplug-after 1 the simulator answers one request and then hangs up, as the comment
    // below says.
    QVERIFY(client.open(m_sim->start({"--baud", "115200", "--unplug-after", "1", "--quiet"})));
    client.setBaud(B115200);
    client.write(kProbe);
    // The reply still comes; then the line goes dead.
    QVERIFY(checkFrame(PtyClient::joined(client.collect(500))));
    QVERIFY(client.hungUp);
    // finished waits up to 3 s for the simulator to end by itself; stop is never called here.
    QVERIFY(m_sim->finished(3000));
    QCOMPARE(m_sim->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TstSimProcess)
#include "tst_sim_process.moc"
