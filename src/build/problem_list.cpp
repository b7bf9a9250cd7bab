#include "problem_list.h"

#include "build/project_builder.h"
#include "model/errors.h"
#include "model/project.h"

#include <QRegularExpression>

Problem problemOf(const Error &error)
{
    return Problem {error};
}

Problem problemOfText(const QString &text)
{
    return Problem {Error {.message = ErrorMessage::DataFaultText, .detail = text}};
}

namespace {
// The checks in their all-row-errors mode, each error going into list's problems as it is found:
// the errors of a project of 65,535 rows are never held twice, as a list of errors and a list of
// problems. The list's outcome follows the result's.
BuildResult checkInto(ProblemList &list, Project &project, const std::function<void()> &beforeRowPass = {})
{
    BuildResult result =
        ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors, beforeRowPass,
                              [&list](Error &&error) { list.problems.append(Problem {std::move(error)}); });
    switch (result.outcome) {
    case BuildResult::Outcome::NothingToBuild:
        break;
    case BuildResult::Outcome::Passed:
        list.outcome = ProblemList::Outcome::Passed;
        list.records = int(result.records.size());
        list.warning = registerWrapWarning(result.records.size());
        break;
    case BuildResult::Outcome::Failed:
        list.outcome = ProblemList::Outcome::Problems;
        break;
    }
    return result;
}

// A cell or setting that is no number ended the checks: its message alone.
ProblemList conversionProblem(const ConversionError &e)
{
    ProblemList list;
    list.outcome = ProblemList::Outcome::Problems;
    list.problems.append(problemOf(e.error()));
    return list;
}
} // namespace

ProblemList findProblems(Project &project)
{
    ProblemList list;
    try {
        checkInto(list, project);
    } catch (const ConversionError &e) {
        return conversionProblem(e);
    }
    return list;
}

ProblemList buildWithProblems(Project &project, IBuildOutlets &outlets, BuildOutcome *outcome)
{
    ProblemList list;
    BuildResult result;
    try {
        result = checkInto(list, project, [&outlets] { outlets.endProjectListEditing(); });
    } catch (const ConversionError &) {
        // Past the first error the pass met a cell that is no number, which the first-error pass may
        // never reach: Build and the list then come from a pass each, as they would alone.
        list = {};
        const BuildOutcome built = ProjectBuilder::build(project, outlets);
        if (outcome)
            *outcome = built;
        return findProblems(project);
    }
    const BuildOutcome built = ProjectBuilder::finish(result, outlets);
    if (outcome)
        *outcome = built;
    return list;
}

QString problemText(const Problem &problem)
{
    const QList<int> rows = problem.rows();
    if (rows.isEmpty())
        return problem.message();
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r);
    return (rows.size() == 1 ? QStringLiteral("Row ") : QStringLiteral("Rows ")) + numbers.join(QStringLiteral(", "))
        + QStringLiteral(": ") + problem.message();
}

QString problemLine(const QString &file, const Problem &problem)
{
    // The code ("#E05"), then the message's lines joined: after a caption ending in ":" a blank,
    // between details a comma.
    QString text = problem.error.codeText();
    QString body;
    for (const QString &part : problem.error.body().split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString piece = part.trimmed();
        if (piece.isEmpty())
            continue;
        if (!body.isEmpty())
            body += body.endsWith(QLatin1Char(':')) ? QStringLiteral(" ") : QStringLiteral(", ");
        body += piece;
    }
    text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + body;
    const QList<int> rows = problem.rows();
    if (rows.isEmpty())
        return QStringLiteral("%1: %2").arg(file, text);
    QString line = QStringLiteral("%1:%2: %3").arg(file).arg(rows.first()).arg(text);
    if (rows.size() > 1) {
        QStringList numbers;
        for (int r : rows)
            numbers << QString::number(r);
        line += QStringLiteral(" (rows %1)").arg(numbers.join(QStringLiteral(", ")));
    }
    return line;
}
