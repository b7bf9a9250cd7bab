#pragma once

#include "model/error.h"

#include <QList>
#include <QString>

class Project;

// One problem the checks found: the Project list rows it is about (none for a settings problem),
// the first row's device and NV, the message ("<code>\r\n<text>") and the error it is the text of.
struct Problem
{
    QList<int> rows;
    QString device;
    QString nvName;
    QString message;
    Error error;
};

// The problem of an error the checks report.
Problem problemOf(const Error &error);

// Every problem of a project at once.
struct ProblemList
{
    enum class Outcome { NothingToCheck, Problems, Passed };
    Outcome outcome = Outcome::NothingToCheck;
    QList<Problem> problems; // in the order of the checks
    int records = 0;         // Passed: the data file's record count
    QString warning;         // Passed: what a download of that many records cannot do (registerWrapWarning)
};

// The checks in their "all row errors" mode (ProjectBuilder::CheckMode::AllRowErrors): every row
// error, then the first settings error. Marks the rows as Build does. A cell or setting that is not
// a number ends the checks there; its message is then the last problem, without rows.
ProblemList findProblems(Project &project);

// A problem as `korvexctl check` prints it: "Row 4: " or "Rows 4, 9: " before the message when it
// is about rows.
QString problemText(const Problem &problem);

// A problem on one line, as compilers name a place: "FILE:ROW: #E05 message", the message's lines
// joined ("Register intersection: Dev.a.00100 + 2, Dev.b.00101"), the other rows of the problem after
// it ("(rows 1, 2)"); "FILE: message" for a problem with no row.
QString problemLine(const QString &file, const Problem &problem);
