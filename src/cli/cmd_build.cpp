// build and check: the project checks of "Compile Project", without the window.
#include "cli_common.h"
#include "commands.h"

#include "build/problem_list.h"
#include "build/data_file.h"
#include "build/project_builder.h"
#include "model/errors.h"
#include "model/native_file.h"
#include "model/project.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
const QString kNothingToBuild = QStringLiteral("Nothing to build: the Project list is empty");

// The file of the project's set that path is (also through links, as a hard link or, on Windows, in
// other letter case), or an empty text.
QString ownFileOfSet(const QString &prjPath, const QByteArray &path)
{
    QStringList own = ProjectFile::setFileNames(prjPath);
    own << ProjectFile::journalFileName(prjPath) << ProjectLock::lockFileName(prjPath);
    const QString target = QFileInfo(NativeFile::decodeName(path)).absoluteFilePath();
    const std::optional<NativeFile::FileId> out = NativeFile::fileId(path);
    for (const QString &file : own) {
        if (out && NativeFile::fileId(file) == out)
            return file;
        if (target.compare(QFileInfo(file).absoluteFilePath(), NativeFile::nameCase()) == 0)
            return file;
    }
    return QString();
}

#ifdef Q_OS_UNIX

// Writes bytes to a path given as bytes that are not UTF-8 text, as writeDataFile does: a device or
// a FIFO in place, anything else through a temporary file beside it renamed over it.
void writeNative(const QByteArray &path, const QByteArray &bytes)
{
    const QString shown = QString::fromLocal8Bit(path);
    auto fail = [&](const char *what) {
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2 %3")
                            .arg(shown, QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno))));
    };
    auto writeAll = [&](int fd) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    struct stat st = {};
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            throw FileError(QStringLiteral("Cannot write file \"%1\". It is a folder.").arg(shown));
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            fail("Cannot open it:");
        const bool written = writeAll(fd);
        ::close(fd);
        if (!written)
            fail("");
        return;
    }
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail("Cannot create a file beside it:");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool written = writeAll(fd) && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        errno = error;
        fail("");
    }
}

#endif

// True when path names the file, pipe or terminal this process writes its standard output to
// (/dev/stdout, /proc/self/fd/1, the file a Windows shell redirected it to): replacing it would pull
// it away from under the shell.
bool isStandardOutput(const QByteArray &path)
{
    const std::optional<NativeFile::FileId> out = NativeFile::standardOutputId();
    return out && NativeFile::fileId(path) == out;
}
} // namespace

int cmdBuild(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption output(QStringList {"o", "output"},
                                    "Writes the data file here instead of beside the project; - is standard "
                                    "output. A device or a FIFO is written in place. A file of the project itself "
                                    "is refused (exit 2).",
                                    "FILE.dat");
    parser.addOption(output);
    if (auto done = parseCommand(parser, args, "[-o FILE.dat] PROJECT.prj",
                                 "Checks the project and writes its configuration data file. The project files "
                                 "are not changed; they are read under the project's lock, so a save running "
                                 "at the same time is seen whole or not at all.",
                                 1, 1))
        return *done;
    if (parser.isSet(output) && parser.value(output).isEmpty())
        return usageError(args, QStringLiteral("-o needs a file name; it is empty."));

    const QString prjPath = parser.positionalArguments().first();
    Project project;
    openProjectAsShown(project, prjPath);
    const BuildResult result = ProjectBuilder::check(project);
    if (result.outcome == BuildResult::Outcome::NothingToBuild) {
        printErr(kNothingToBuild);
        return Exit::Failed;
    }
    if (!result.passed()) {
        printErr(result.errors.constFirst().message);
        return Exit::Failed;
    }
    const QString dataPath = parser.isSet(output) ? parser.value(output) : ProjectFile::dataFileName(prjPath);
    // The name as the shell gave it: one that is not UTF-8 text does not survive the way into a QString.
    const QByteArray rawOutput = parser.isSet(output) ? rawOptionValue("o", "output") : QByteArray();
    const QByteArray nativePath = rawOutput.isEmpty() ? NativeFile::encodeName(dataPath) : rawOutput;
    if (const QString own = ownFileOfSet(prjPath, nativePath); !own.isEmpty()) {
        printErr(QStringLiteral("Refused: the data file \"%1\" would overwrite %2, a file of the project %3. Nothing "
                                "was written.")
                     .arg(dataPath, own, prjPath));
        return Exit::File;
    }
    if (dataPath == QLatin1String("-") || isStandardOutput(nativePath)) {
        // The data goes to standard output; what is said about it, to the error stream.
        QFile out;
        NativeFile::setBinary(stdout);
        if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw FileError(QStringLiteral("Cannot write to standard output. %1").arg(out.errorString()));
        writeDataFileBytes(out, QStringLiteral("standard output"), result.header, result.records);
        printErr(QStringLiteral("Build succeeded"));
        return Exit::Ok;
    }
#ifdef Q_OS_UNIX
    if (nativePath != NativeFile::encodeName(dataPath))
        writeNative(nativePath, dataFileBytes(result.header, result.records));
    else
#endif
        writeDataFile(dataPath, result.header, result.records);
    printOut(QStringLiteral("Build succeeded"));
    printOut(dataPath);
    return Exit::Ok;
}

namespace {
// check --json: the outcome and the problems as one document; the exit code as without --json.
int printCheckJson(Project &project, const QString &prjPath, bool all)
{
    ProblemList list;
    if (all) {
        list = findProblems(project);
    } else {
        const BuildResult result = ProjectBuilder::check(project);
        if (result.outcome != BuildResult::Outcome::NothingToBuild) {
            list.outcome = result.passed() ? ProblemList::Outcome::Passed : ProblemList::Outcome::Problems;
            list.records = int(result.records.size());
            if (!result.passed())
                list.problems << Problem {result.errors.constFirst().rows, QString(), QString(),
                                          result.errors.constFirst().message};
        }
    }
    QJsonArray problems;
    for (const Problem &problem : list.problems) {
        QJsonArray rows;
        for (int row : problem.rows)
            rows.append(row);
        QString text = problemText(problem);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        problems.append(QJsonObject {{"rows", rows},
                                     {"device", problem.device},
                                     {"nvName", problem.nvName},
                                     {"code", problem.message.section(QLatin1String("\r\n"), 0, 0)},
                                     {"text", text}});
    }
    const char *outcome = list.outcome == ProblemList::Outcome::Passed ? "passed"
        : list.outcome == ProblemList::Outcome::Problems               ? "problems"
                                                                       : "nothing to check";
    QJsonObject document {{"project", prjPath}, {"outcome", outcome}, {"problems", problems}};
    document["records"] = list.outcome == ProblemList::Outcome::Passed ? QJsonValue(list.records) : QJsonValue();
    printJson(document);
    return list.outcome == ProblemList::Outcome::Passed ? Exit::Ok : Exit::Failed;
}
} // namespace

int cmdCheck(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption all("all", "Reports every row error, not only the first, then the first settings error.");
    parser.addOption(all);
    const QCommandLineOption json("json",
                                  "Prints one JSON document {project, outcome, records, problems: [{rows, "
                                  "device, nvName, code, text}]}; text is the line the text output shows. "
                                  "The exit codes stay the same.");
    parser.addOption(json);
    if (auto done = parseCommand(parser, args, "[--all] [--json] PROJECT.prj",
                                 "Runs the project checks; writes nothing.", 1, 1))
        return *done;

    Project project;
    openProjectAsShown(project, parser.positionalArguments().first());
    if (parser.isSet(json))
        return printCheckJson(project, parser.positionalArguments().first(), parser.isSet(all));
    if (parser.isSet(all)) {
        // The same list the window's Problems panel shows.
        const ProblemList list = findProblems(project);
        if (list.outcome == ProblemList::Outcome::NothingToCheck) {
            printErr(kNothingToBuild);
            return Exit::Failed;
        }
        for (const Problem &problem : list.problems)
            printErr(problemText(problem));
        if (list.outcome != ProblemList::Outcome::Passed)
            return Exit::Failed;
        printOut(QStringLiteral("Check passed: %1 records").arg(list.records));
        return Exit::Ok;
    }
    const BuildResult result = ProjectBuilder::check(project);
    if (result.outcome == BuildResult::Outcome::NothingToBuild) {
        printErr(kNothingToBuild);
        return Exit::Failed;
    }
    if (!result.passed()) {
        const BuildError &error = result.errors.constFirst();
        printErr(problemText({error.rows, QString(), QString(), error.message}));
        return Exit::Failed;
    }
    printOut(QStringLiteral("Check passed: %1 records").arg(result.records.size()));
    return Exit::Ok;
}
