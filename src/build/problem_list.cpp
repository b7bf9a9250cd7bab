#include "problem_list.h"

#include "build/project_builder.h"
#include "model/errors.h"
#include "model/project.h"

TProblemList FindProblems(TProject &project)
{
    TProblemList list;
    TBuildResult result;
    try {
        result = TProjectBuilder::Check(project, TProjectBuilder::CheckMode::AllRowErrors);
    } catch (const EConvertError &e) {
        list.outcome = TProblemList::Outcome::Problems;
        list.problems.append({{}, QString(), QString(), e.message()});
        return list;
    }
    switch (result.outcome) {
    case TBuildResult::Outcome::NothingToBuild:
        return list;
    case TBuildResult::Outcome::Passed:
        list.outcome = TProblemList::Outcome::Passed;
        list.records = int(result.records.size());
        return list;
    case TBuildResult::Outcome::Failed:
        break;
    }
    list.outcome = TProblemList::Outcome::Problems;
    const TProjectTable &rows = project.ProjectList;
    for (const TBuildError &error : std::as_const(result.errors)) {
        TProblem problem {error.rows, QString(), QString(), error.message};
        if (!error.rows.isEmpty()) {
            problem.device = rows.Cell(PrjCol::DeviceName, error.rows.constFirst());
            problem.nvName = rows.Cell(PrjCol::NvName, error.rows.constFirst());
        }
        list.problems.append(std::move(problem));
    }
    return list;
}

QString ProblemText(const TProblem &problem)
{
    if (problem.rows.isEmpty())
        return problem.message;
    QStringList numbers;
    for (int r : problem.rows)
        numbers << QString::number(r);
    return (problem.rows.size() == 1 ? QStringLiteral("Row ") : QStringLiteral("Rows "))
        + numbers.join(QStringLiteral(", ")) + QStringLiteral(": ") + problem.message;
}
