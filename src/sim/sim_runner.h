#pragma once

#include "pseudo_terminal.h"
#include "sim_gateway.h"
#include "sim_options.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>
#include <vector>

// The simulator's event loop (plain poll()): reads requests from the pseudo-terminal, lets the
// gateway answer them, and sends the replies with the pauses a real line would have, since a pty
// delivers bytes at once whatever rate the tool set. Standard input takes commands
// ("service-pin [NEURONID]", "quit"); SIGINT, SIGTERM and SIGHUP end the run.
class SimRunner
{
public:
    SimRunner(const SimOptions &options, SimGateway &gateway, PseudoTerminal &pty);
    // Runs until a signal, "quit", or the unplug fault. Returns the process exit code.
    int run();

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing
    {
        Clock::time_point start;
        QByteArray bytes;
        int baud = 0;
        bool lastBeforeUnplug = false;
        bool chatter = false; // stray bytes of another device, not a reply
    };

    void readTool(Clock::time_point now);
    void takeFrames(Clock::time_point now);
    void handleFrame(const QByteArray &frame, Clock::time_point now);
    void schedule(Outgoing outgoing);
    void transmit(Clock::time_point now);
    void runTimers(Clock::time_point now);
    void chatter(Clock::time_point now);
    bool readStdin();
    void handleCommand(const QString &line);
    void sendServicePin(int index, Clock::time_point now);
    void saveConfig();
    void unplug();
    bool idle() const;
    Clock::duration silence() const;
    std::optional<Clock::time_point> nextWake() const;
    void log(const QString &text) const;

    const SimOptions &m_options;
    SimGateway &m_gateway;
    PseudoTerminal &m_pty;
    Clock::time_point m_started;
    bool m_stop = false;
    int m_exitCode = 0;

    QByteArray m_rx;
    Clock::time_point m_lastRx;
    QList<Outgoing> m_queue; // by start time
    std::optional<Outgoing> m_sending;
    std::vector<Clock::time_point> m_due; // when each byte of m_sending has crossed the line
    qsizetype m_sent = 0;
    std::optional<Clock::time_point> m_servicePinAt;
    std::optional<Clock::time_point> m_noiseAt;
    std::optional<Clock::time_point> m_unplugAt;
    std::optional<Clock::time_point> m_chatterAt;
    Clock::time_point m_lastChatterEnd; // the last stray byte has crossed the line
    Clock::time_point m_lastReplyEnd;   // the last byte of a reply has crossed the line
    bool m_unplugArmed = false;         // the last request before the unplug has been answered
    QByteArray m_stdin;
};
