#pragma once

// Running a piece of a drill in a child process: with a file size limit, or as an unprivileged user
// when the tests run as root (root ignores file permissions, so a read-only folder would not stop
// it). The child sends back one text and ends without running any of the parent's clean-up.

#include <QByteArray>
#include <QString>

#include <functional>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Drill {

// The user the child becomes when the tests run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

inline bool runningAsRoot()
{
    return geteuid() == 0;
}

struct ChildOptions
{
    bool unprivileged = false; // become kNobody (only when running as root)
    rlim_t fileSizeLimit = 0;  // 0: none; otherwise writes past it fail (SIGXFSZ ignored)
};

// Runs body in a forked child and returns its text, or a text starting with "child:" when the child
// could not run it.
inline QString runInChild(const ChildOptions &options, const std::function<QString()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("child: no pipe");
    const pid_t pid = fork();
    if (pid < 0)
        return QStringLiteral("child: fork failed");
    if (pid == 0) {
        close(fds[0]);
        QByteArray out;
        bool ready = true;
        if (options.unprivileged && runningAsRoot())
            ready = setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0;
        if (ready && options.fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = options.fileSizeLimit;
            ready = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        out = ready ? body().toUtf8() : QByteArray("child: cannot set up");
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    QByteArray in;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        in.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return QStringLiteral("child: ended by signal %1").arg(WIFSIGNALED(status) ? WTERMSIG(status) : -1);
    return QString::fromUtf8(in);
}

} // namespace Drill
