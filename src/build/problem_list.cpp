#include "problem_list.h"

#include "build/project_builder.h"
#include "model/errors.h"
#include "model/project.h"

#include <QRegularExpression>

Problem problemOf(const Error &error)
{
    return Problem {error};
}

namespace {
ProblemList problemsOf(BuildResult &&result)
{
    ProblemList list;
    switch (result.outcome) {
    case BuildResult::Outcome::NothingToBuild:
        return list;
    case BuildResult::Outcome::Passed:
        list.outcome = ProblemList::Outcome::Passed;
        list.records = int(result.records.size());
        list.warning = registerWrapWarning(result.records.size());
        return list;
    case BuildResult::Outcome::Failed:
        break;
    }
    list.outcome = ProblemList::Outcome::Problems;
    // Taken over one by one, so that the errors and the problems are not held twice in full.
    QList<Error> errors = std::move(result.errors);
    list.problems.reserve(errors.size());
    for (Error &error : errors)
        list.problems.append(Problem {std::move(error)});
    return list;
}
} // namespace

ProblemList findProblems(Project &project)
{
    BuildResult result;
    try {
        result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors);
    } catch (const ConversionError &e) {
        ProblemList list;
        list.outcome = ProblemList::Outcome::Problems;
        list.problems.append(problemOf(e.error()));
        return list;
    }
    return problemsOf(std::move(result));
}

ProblemList buildWithProblems(Project &project, IBuildOutlets &outlets, BuildOutcome *outcome)
{
    BuildResult result;
    try {
        result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors,
                                       [&outlets] { outlets.endProjectListEditing(); });
    } catch (const ConversionError &) {
        // Past the first error the pass met a cell that is no number, which the first-error pass may
        // never reach: Build and the list then come from a pass each, as they would alone.
        const BuildOutcome built = ProjectBuilder::build(project, outlets);
        if (outcome)
            *outcome = built;
        return findProblems(project);
    }
    const BuildOutcome built = ProjectBuilder::finish(result, outlets);
    if (outcome)
        *outcome = built;
    return problemsOf(std::move(result));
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
