#pragma once

#include <QList>
#include <QString>

class TProject;

// One problem the checks found: the Project list rows it is about (none for a settings problem),
// the first row's device and NV, and the message ("<code>\r\n<text>").
struct TProblem
{
    QList<int> rows;
    QString device;
    QString nvName;
    QString message;
};

// Every problem of a project at once.
struct TProblemList
{
    enum class Outcome { NothingToCheck, Problems, Passed };
    Outcome outcome = Outcome::NothingToCheck;
    QList<TProblem> problems; // in the order of the checks
    int records = 0;          // Passed: the data file's record count
};

// The checks in their "all row errors" mode (TProjectBuilder::CheckMode::AllRowErrors): every row
// error, then the first settings error. Marks the rows as Build does. A cell or setting that is not
// a number ends the checks there; its message is then the last problem, without rows.
TProblemList FindProblems(TProject &project);

// A problem as `korvexctl check` prints it: "Row 4: " or "Rows 4, 9: " before the message when it
// is about rows.
QString ProblemText(const TProblem &problem);
