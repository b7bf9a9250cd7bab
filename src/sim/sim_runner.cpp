#include "sim_runner.h"

#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

constexpr int kBitsPerByte = 10;      // start, 8 data, stop
constexpr auto kProcessing = 1ms;     // the gateway's own reaction time after the 3.5-character gap
constexpr auto kMinimumSilence = 5ms; // ends a request that its function byte cannot size
constexpr auto kSplitPause = 10ms;    // well under the 20 ms that would end a frame
constexpr int kSplitPieces = 3;
constexpr auto kUnplugGrace = 30ms; // time for the tool to take the last reply before the pull
// Stray bytes keep this far from the gateway's replies, so that a tool's 20 ms of silence always
// tells them apart, with room for a tool that a busy machine keeps from reading for a while: the
// chatter disturbs the wait for an answer, never the answer itself.
constexpr auto kChatterClearance = 40ms;
constexpr int kChatterBytes = 3;

steady_clock::duration wireTime(qsizetype bytes, int baud)
{
    if (baud <= 0)
        baud = 115200;
    return duration_cast<steady_clock::duration>(duration<double>(double(bytes) * kBitsPerByte / baud));
}

} // namespace

SimRunner::SimRunner(const SimOptions &options, SimGateway &gateway, PseudoTerminal &pty)
    : m_options(options)
    , m_gateway(gateway)
    , m_pty(pty)
    , m_started(Clock::now())
{
    if (m_gateway.setup().faults.chatterMs > 0)
        m_chatterAt = m_started + milliseconds(m_gateway.setup().faults.chatterMs);
}

void SimRunner::log(const QString &text) const
{
    if (m_options.quiet)
        return;
    const double ms = duration<double, std::milli>(Clock::now() - m_started).count();
    std::fprintf(stderr, "korvex-sim %9.1f ms: %s\n", ms, qPrintable(text));
    std::fflush(stderr);
}

int SimRunner::run()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
    bool stdinOpen = true;

    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        runTimers(now);
        transmit(now);
        if (m_stop)
            break;

        pollfd fds[3] = {{m_pty.masterFd(), POLLIN, 0}, {signalFd, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        // Wake-ups to the microsecond: bytes of a reply cross the line one character time apart
        // (87 us at 115200 baud), and a millisecond's rounding per byte would slow every reply.
        timespec timeout {};
        timespec *wait = nullptr;
        if (const auto wake = nextWake()) {
            const auto left = std::max(ceil<nanoseconds>(*wake - Clock::now()), nanoseconds::zero());
            timeout.tv_sec = time_t(left.count() / 1'000'000'000);
            timeout.tv_nsec = long(left.count() % 1'000'000'000);
            wait = &timeout;
        }
        const int ready = ppoll(fds, 3, wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            log(QStringLiteral("poll failed"));
            m_exitCode = 1;
            break;
        }
        if (fds[1].revents & POLLIN) {
            log(QStringLiteral("stopped by a signal"));
            break;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
            readTool(Clock::now());
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
            stdinOpen = readStdin();
    }
    saveConfig();
    if (signalFd >= 0)
        ::close(signalFd);
    return m_exitCode;
}

void SimRunner::readTool(Clock::time_point now)
{
    if (!m_pty.readAvailable(m_rx)) {
        log(QStringLiteral("the pseudo-terminal failed"));
        m_exitCode = 1;
        m_stop = true;
        return;
    }
    m_lastRx = now;
    if (m_unplugArmed && !m_rx.isEmpty()) {
        // The tool's next request meets a pulled adapter.
        unplug();
        return;
    }
    takeFrames(now);
}

SimRunner::Clock::duration SimRunner::silence() const
{
    // Three and a half characters end a Modbus RTU frame; a pty gives no gaps below a few ms.
    return std::max<Clock::duration>(wireTime(4, m_pty.currentBaud()), kMinimumSilence);
}

void SimRunner::takeFrames(Clock::time_point now)
{
    while (!m_rx.isEmpty()) {
        const int length = requestLength(m_rx);
        if (length > 0 && m_rx.size() >= length && checkFrame(QByteArrayView(m_rx).first(length))) {
            const QByteArray frame = m_rx.left(length);
            m_rx.remove(0, length);
            handleFrame(frame, now);
            continue;
        }
        if (now - m_lastRx >= silence()) {
            // Whatever silence ends is one frame: garbage, or a function the gateway does not know.
            const QByteArray frame = m_rx;
            m_rx.clear();
            handleFrame(frame, now);
        }
        return;
    }
}

void SimRunner::handleFrame(const QByteArray &frame, Clock::time_point now)
{
    const int baud = m_pty.currentBaud();
    const SimAnswer answer =
        m_gateway.handleRequest(frame, baud, std::chrono::duration_cast<milliseconds>(now - m_started).count());
    log(answer.note);
    if (answer.configComplete)
        saveConfig(); // before the last acknowledgement, so the file is there when the tool ends
    if (answer.restarted)
        log(QStringLiteral("restarted with %1 configuration lines").arg(m_gateway.configLines().size()));
    if (answer.reply.isEmpty()) {
        if (answer.lastBeforeUnplug) {
            m_unplugArmed = true;
            m_unplugAt = now + kUnplugGrace;
        }
        return;
    }
    // The request has only now fully crossed a real line; then comes the inter-frame gap.
    Clock::time_point start =
        now + wireTime(frame.size(), baud) + wireTime(4, baud) + kProcessing + milliseconds(answer.delayMs);
    if (m_gateway.setup().faults.chatterMs > 0)
        start = std::max(start, m_lastChatterEnd + kChatterClearance);
    schedule({start, answer.reply, baud, answer.lastBeforeUnplug && !answer.twice});
    if (answer.twice) {
        // The same answer again after the inter-frame gap, as a gateway that answered twice.
        const Clock::time_point again = start + wireTime(answer.reply.size(), baud) + wireTime(4, baud);
        schedule({again, answer.reply, baud, answer.lastBeforeUnplug});
    }
    if (answer.probeAnswered && m_options.servicePinAfterMs >= 0)
        m_servicePinAt = start + milliseconds(m_options.servicePinAfterMs);
}

void SimRunner::schedule(Outgoing outgoing)
{
    auto at = m_queue.begin();
    while (at != m_queue.end() && at->start <= outgoing.start)
        ++at;
    m_queue.insert(at, std::move(outgoing));
}

void SimRunner::transmit(Clock::time_point now)
{
    if (!m_sending && !m_queue.isEmpty() && m_queue.first().start <= now) {
        m_sending = m_queue.takeFirst();
        const qsizetype size = m_sending->bytes.size();
        const bool split = m_gateway.setup().faults.split && size >= kSplitPieces;
        const Clock::duration byteTime = wireTime(1, m_sending->baud);
        m_due.clear();
        Clock::time_point at = std::max(m_sending->start, now);
        for (qsizetype i = 0; i < size; ++i) {
            if (split && i > 0 && i % ((size + kSplitPieces - 1) / kSplitPieces) == 0)
                at += kSplitPause;
            at += byteTime;
            m_due.push_back(at);
        }
        m_sent = 0;
    }
    if (!m_sending)
        return;
    qsizetype end = m_sent;
    while (end < m_sending->bytes.size() && m_due[size_t(end)] <= now)
        ++end;
    if (end > m_sent) {
        if (!m_pty.write(m_sending->bytes.mid(m_sent, end - m_sent))) {
            log(QStringLiteral("writing to the pseudo-terminal failed"));
            m_exitCode = 1;
            m_stop = true;
            return;
        }
        m_sent = end;
    }
    if (m_sent == m_sending->bytes.size()) {
        (m_sending->chatter ? m_lastChatterEnd : m_lastReplyEnd) = now;
        if (m_sending->lastBeforeUnplug) {
            m_unplugArmed = true;
            m_unplugAt = now + kUnplugGrace;
        }
        m_sending.reset();
        transmit(now); // a reply that is already due goes straight after
    }
}

void SimRunner::runTimers(Clock::time_point now)
{
    if (!m_rx.isEmpty())
        takeFrames(now);
    if (m_unplugAt && *m_unplugAt <= now) {
        unplug();
        return;
    }
    if (m_servicePinAt && *m_servicePinAt <= now) {
        m_servicePinAt.reset();
        sendServicePin(0, now);
    }
    if (m_chatterAt && *m_chatterAt <= now)
        chatter(now);
    if (m_gateway.setup().faults.noise) {
        if (!idle()) {
            m_noiseAt.reset();
        } else if (!m_noiseAt) {
            m_noiseAt = now + milliseconds(QRandomGenerator::global()->bounded(150, 400));
        } else if (*m_noiseAt <= now) {
            m_noiseAt.reset();
            QByteArray garbage(QRandomGenerator::global()->bounded(1, 6), '\0');
            for (char &byte : garbage)
                byte = char(QRandomGenerator::global()->bounded(256));
            log(QStringLiteral("noise: %1").arg(QString::fromLatin1(garbage.toHex(' '))));
            schedule({now, garbage, m_pty.currentBaud(), false});
        }
    }
}

void SimRunner::chatter(Clock::time_point now)
{
    // Never inside or right beside a reply: wait until the line has been clear of it long enough.
    const bool replyDue = m_sending ? !m_sending->chatter : !m_queue.isEmpty();
    if (replyDue || now < m_lastReplyEnd + kChatterClearance) {
        m_chatterAt = std::max(now + 1ms, m_lastReplyEnd + kChatterClearance);
        return;
    }
    QByteArray bytes(kChatterBytes, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    log(QStringLiteral("chatter: %1").arg(QString::fromLatin1(bytes.toHex(' '))));
    Outgoing burst {now, bytes, m_pty.currentBaud(), false};
    burst.chatter = true;
    schedule(burst);
    m_lastChatterEnd = now + wireTime(kChatterBytes, m_pty.currentBaud());
    m_chatterAt = now + milliseconds(m_gateway.setup().faults.chatterMs);
}

bool SimRunner::idle() const
{
    return m_queue.isEmpty() && !m_sending && m_rx.isEmpty();
}

std::optional<SimRunner::Clock::time_point> SimRunner::nextWake() const
{
    std::optional<Clock::time_point> wake;
    const auto consider = [&wake](const std::optional<Clock::time_point> &at) {
        if (at && (!wake || *at < *wake))
            wake = at;
    };
    if (!m_rx.isEmpty())
        consider(m_lastRx + silence());
    if (m_sending)
        consider(m_due[size_t(m_sent)]);
    else if (!m_queue.isEmpty())
        consider(m_queue.first().start);
    consider(m_servicePinAt);
    consider(m_unplugAt);
    consider(m_noiseAt);
    consider(m_chatterAt);
    if (m_gateway.setup().faults.noise && idle() && !m_noiseAt)
        consider(Clock::now()); // arm the next burst
    return wake;
}

bool SimRunner::readStdin()
{
    char chunk[256];
    const ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n <= 0)
        return n < 0 && errno == EINTR; // end of input: stop watching it
    m_stdin.append(chunk, n);
    qsizetype end;
    while ((end = m_stdin.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_stdin.left(end)).trimmed();
        m_stdin.remove(0, end + 1);
        if (!line.isEmpty())
            handleCommand(line);
    }
    return true;
}

void SimRunner::handleCommand(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.first() == QLatin1String("quit")) {
        m_stop = true;
    } else if (words.first() == QLatin1String("service-pin")) {
        const int index = words.size() > 1 ? m_gateway.deviceIndex(words[1]) : 0;
        if (index < 0)
            log(QStringLiteral("no device %1").arg(words[1]));
        else
            sendServicePin(index, Clock::now());
    } else {
        log(QStringLiteral("unknown command '%1' (service-pin [NEURONID], quit)").arg(line));
    }
}

void SimRunner::sendServicePin(int index, Clock::time_point now)
{
    log(QStringLiteral("service pin of %1 pressed").arg(neuronIdText(m_gateway.devices().at(index).neuronId.data())));
    Clock::time_point start = now;
    if (m_gateway.setup().faults.chatterMs > 0)
        start = std::max(start, m_lastChatterEnd + kChatterClearance);
    schedule({start, m_gateway.servicePinMessage(index), m_pty.currentBaud(), false});
}

void SimRunner::saveConfig()
{
    if (m_options.saveConfigPath.isEmpty() || m_gateway.configLines().isEmpty())
        return;
    const QByteArray bytes = m_gateway.receivedConfig();
    QSaveFile file(m_options.saveConfigPath);
    if (!file.open(QIODevice::WriteOnly)) {
        log(QStringLiteral("cannot write %1: %2").arg(m_options.saveConfigPath, file.errorString()));
        return;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        log(QStringLiteral("cannot write %1: %2").arg(m_options.saveConfigPath, file.errorString()));
        return;
    }
    if (!file.commit())
        log(QStringLiteral("cannot write %1: %2").arg(m_options.saveConfigPath, file.errorString()));
}

void SimRunner::unplug()
{
    log(QStringLiteral("adapter unplugged after %1 requests").arg(m_gateway.requestCount()));
    m_pty.close();
    m_stop = true;
}
