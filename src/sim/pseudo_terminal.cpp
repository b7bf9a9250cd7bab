/*
 * Opens a master and slave pseudo-terminal pair and moves bytes over the master without blocking.
 * open() creates, grants, unlocks and names the pair, opens the slave and sets the line raw at
 * 115200. When a step fails it records a message naming the failing call, then closes whatever it
 * had opened. readAvailable drains the master until it would block, and write loops until every
 * byte is sent or the buffer is full. currentBaud reads the rate the tool set, through the
 * terminal settings that both ends share.
 */
#include "pseudo_terminal.h"

#include "baud_probe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    // strerror reads errno, so this must run right after the failing call, before anything else
    // can change errno.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open()
{
    // Closing first means a second open() does not leak the descriptors of the first.
    close();
    // O_NONBLOCK lets readAvailable and write return instead of waiting. O_NOCTTY keeps the pty
    // from becoming the process's controlling terminal.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0) {
        m_error = systemError("posix_openpt");
        return false;
    }
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        m_error = systemError("grantpt/unlockpt");
        close();
        return false;
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = systemError("ptsname_r");
        close();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) {
        m_error = systemError("open serial side");
        close();
        return false;
    }
    // Raw 8-N-1 until the tool sets its own line: no echo, no line editing, no CR/LF mapping.
    termios settings {};
    tcgetattr(m_slave, &settings);
    cfmakeraw(&settings);
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    if (tcsetattr(m_slave, TCSANOW, &settings) != 0) {
        m_error = systemError("tcsetattr");
        close();
        return false;
    }
    return true;
}

void PseudoTerminal::close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Both descriptors are reset to -1, so a later close(), or the destructor after a failed
    // open(), never closes a descriptor twice. m_slavePath and m_error are kept.
    m_slave = m_master = -1;
}

int PseudoTerminal::currentBaud() const
{
    return m_master >= 0 ? readTerminalBaud(m_master) : 0;
}

bool PseudoTerminal::readAvailable(QByteArray &into)
{
    char chunk[512];
    for (;;) {
        // Reads in 512-byte chunks and keeps going until read stops returning data.
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0) {
            into.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // True only when reading stopped because nothing more is waiting. A return of 0 (end of
        // file, as after a hang-up) or any other error gives false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A partial write moves done forward, and the loop sends the rest.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The tool is not reading: a full line buffer drops bytes as a real wire would.
            return true;
        } else {
            return false;
        }
    }
    return true;
}
