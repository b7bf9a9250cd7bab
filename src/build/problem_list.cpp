#include "problem_list.h"

#include "build/project_builder.h"
#include "model/errors.h"
#include "model/project.h"

#include <QRegularExpression>

ProblemList findProblems(Project &project)
{
    ProblemList list;
    BuildResult result;
    try {
        result = ProjectBuilder::check(project, ProjectBuilder::CheckMode::AllRowErrors);
    } catch (const ConversionError &e) {
        list.outcome = ProblemList::Outcome::Problems;
        list.problems.append({{}, QString(), QString(), e.message()});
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
    const ProjectTable &rows = project.projectList;
    for (const BuildError &error : std::as_const(result.errors)) {
        Problem problem {error.rows, QString(), QString(), error.message};
        if (!error.rows.isEmpty()) {
            problem.device = rows.cell(PrjCol::DeviceName, error.rows.constFirst());
            problem.nvName = rows.cell(PrjCol::NvName, error.rows.constFirst());
        }
        list.problems.append(std::move(problem));
    }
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
    QString text;
    for (const QString &part : problem.message.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString piece = part.trimmed();
        if (piece.isEmpty())
            continue;
        // After the code ("#E05") or a caption ending in ":" a blank; between details a comma.
        const bool afterCode = text.startsWith(QLatin1Char('#')) && !text.contains(QLatin1Char(' '));
        if (!text.isEmpty())
            text += afterCode || text.endsWith(QLatin1Char(':')) ? QStringLiteral(" ") : QStringLiteral(", ");
        text += piece;
    }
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
