// korvex-sim: the KORVEX gateway on a pseudo-terminal, for tests, demonstrations and work without
// the hardware.

#include "pseudo_terminal.h"
#include "sim_gateway.h"
#include "sim_options.h"
#include "sim_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Replaces an earlier symlink at path, never a real file.
bool makeLink(const QString &path, const QString &target, QString &error)
{
    // QFileInfo::exists() follows a symlink and reports false when its target is gone, so
    // isSymLink() is also asked; that way a stale link left by an earlier run is still replaced.
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        if (!info.isSymLink()) {
            error = QStringLiteral("--link: %1 exists and is not a symlink").arg(path);
            return false;
        }
        // QFile::link does not overwrite an existing entry, so the old link is removed first.
        QFile::remove(path);
    }
    if (!QFile::link(target, path)) {
        error = QStringLiteral("--link: cannot create %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SimOptions options;
    QString error;
    if (!parseSimOptions(QCoreApplication::arguments(), options, error)) {
        std::fprintf(stderr, "korvex-sim: %s\n", qPrintable(error));
        // Each failure has its own exit code: 64 for bad options, 1 when no pty can be made, 2
        // when the link cannot be placed.
        return 64;
    }
    if (options.help) {
        std::fputs(qPrintable(options.helpText), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("korvex-sim %s\n", KORVEX_VERSION);
        return 0;
    }
    PseudoTerminal pty;
    if (!pty.open()) {
        std::fprintf(stderr, "korvex-sim: cannot create a pseudo-terminal: %s\n", qPrintable(pty.errorString()));
        return 1;
    }
    if (!options.linkPath.isEmpty() && !makeLink(options.linkPath, pty.slavePath(), error)) {
        std::fprintf(stderr, "korvex-sim: %s\n", qPrintable(error));
        return 2;
    }
    // The flush sends the slave path out at once even when stdout is a pipe, so a script waiting
    // for the path reads it before the simulator starts serving.
    std::printf("%s\n", qPrintable(pty.slavePath()));
    std::fflush(stdout);

    SimGateway gateway(options.gateway);
    SimRunner runner(options, gateway, pty);
    const int code = runner.run();
    // The link is removed only if it still points at this pty, so a link that another run has
    // since taken over is left in place.
    if (!options.linkPath.isEmpty() && QFileInfo(options.linkPath).symLinkTarget() == pty.slavePath())
        QFile::remove(options.linkPath);
    return code;
}
