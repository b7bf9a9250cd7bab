#pragma once

#include "model/error.h"

#include <QList>
#include <QString>

class IBuildOutlets;
class Project;
enum class BuildOutcome;

// One problem the checks found: the error, from which the rest is read when asked (a Project list
// of 65,535 rows can hold as many problems, so each keeps nothing twice and nothing beside its
// error). A problem no check stands behind (one of a point list import) is an error whose text is
// made where it is found (ErrorMessage::DataFaultText).
struct Problem
{
    Error error;

    // The Project list rows it is about (none for a settings problem).
    QList<int> rows() const { return error.rowNumbers(); }
    int firstRow() const { return error.rows.isEmpty() ? 0 : error.rows.constFirst().row; }
    // The first row's device and NV.
    QString device() const { return error.rows.isEmpty() ? QString() : error.rows.constFirst().device; }
    QString nvName() const { return error.rows.isEmpty() ? QString() : error.rows.constFirst().nvName; }
    // "<code>\r\n<text>".
    QString message() const { return error.text(); }
};
Q_DECLARE_TYPEINFO(Problem, Q_RELOCATABLE_TYPE);

// The problem of an error the checks report.
Problem problemOf(const Error &error);
// A problem told by a text of its own (a point list import's), with no rows.
Problem problemOfText(const QString &text);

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

// "Compile Project" (ProjectBuilder::build) and then findProblems, from one pass of the checks in
// the all-row-errors mode: its first error is the one Build shows, its errors the list. outcome
// receives Build's outcome. Throws as ProjectBuilder::build.
ProblemList buildWithProblems(Project &project, IBuildOutlets &outlets, BuildOutcome *outcome = nullptr);

// A problem as `korvexctl check` prints it: "Row 4: " or "Rows 4, 9: " before the message when it
// is about rows.
QString problemText(const Problem &problem);

// A problem on one line, as compilers name a place: "FILE:ROW: #E05 message", the message's lines
// joined ("Register intersection: Dev.a.00100 + 2, Dev.b.00101"), the other rows of the problem after
// it ("(rows 1, 2)"); "FILE: message" for a problem with no row.
QString problemLine(const QString &file, const Problem &problem);
