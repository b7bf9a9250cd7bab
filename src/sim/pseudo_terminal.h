#pragma once

#include <QByteArray>
#include <QString>

// The simulator's end of a pseudo-terminal. The serial side (the slave) is what a tool opens as its
// port; the simulator reads and writes the master. The simulator keeps a slave descriptor of its
// own open so that the master does not report a hang-up while no tool has the port open.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates the pair in raw mode. Returns false and sets errorString() when the system refuses.
    bool open();
    // Closes both ends: the tool's port sees the hang-up of an unplugged adapter.
    void close();
    bool isOpen() const { return m_master >= 0; }

    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    // The rate the tool last set on its port, in baud; 0 when it cannot be read. The terminal
    // settings are shared by both ends of a pty, and the numeric form also covers custom rates.
    int currentBaud() const;

    // Reads what is waiting (non-blocking). Returns false once the master reports an error.
    bool readAvailable(QByteArray &into);
    // Writes all bytes (the master does not block for the few bytes of a frame). False on error.
    bool write(const QByteArray &bytes);

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
};
