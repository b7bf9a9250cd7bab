#include "problem_list.h"

#include "build/project_builder.h"
#include "model/errors.h"
#include "model/project.h"

#include <QRegularExpression>

Problem problemOf(const Error &error)
{
    Problem problem {error.rowNumbers(), QString(), QString(), error.text(), error};
    if (!error.rows.isEmpty()) {
        problem.device = error.rows.constFirst().device;
        problem.nvName = error.rows.constFirst().nvName;
    }
    return problem;
}

ProblemList findProblems(Project &project)
{
    ProblemList list;
    BuildResult result;
    try {
        result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors);
    } catch (const ConversionError &e) {
        list.outcome = ProblemList::Outcome::Problems;
        list.problems.append(problemOf(e.error()));
        return list;
    }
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
    for (const Error &error : std::as_const(result.errors))
        list.problems.append(problemOf(error));
    return list;
}

QString problemText(const Problem &problem)
{
    if (problem.rows.isEmpty())
        return problem.message;
    QStringList numbers;
    for (int r : problem.rows)
        numbers << QString::number(r);
    return (problem.rows.size() == 1 ? QStringLiteral("Row ") : QStringLiteral("Rows "))
        + numbers.join(QStringLiteral(", ")) + QStringLiteral(": ") + problem.message;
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
    if (problem.rows.isEmpty())
        return QStringLiteral("%1: %2").arg(file, text);
    QString line = QStringLiteral("%1:%2: %3").arg(file).arg(problem.rows.first()).arg(text);
    if (problem.rows.size() > 1) {
        QStringList numbers;
        for (int r : problem.rows)
            numbers << QString::number(r);
        line += QStringLiteral(" (rows %1)").arg(numbers.join(QStringLiteral(", ")));
    }
    return line;
}
