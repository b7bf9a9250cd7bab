#pragma once

#include <QList>
#include <QString>

class Project;
class ProjectTable;

// What a corner click takes away when no row was left to mark.
enum class UnmarkAll {
    OwnMark,     // NV list: only the "B" marks go; "G" stays
    WholeColumn, // Project list: the whole marker column is cleared ("E" and "!" too)
};

// A click on the marker column: row 0 is the corner cell. On an empty table nothing happens. A
// data row toggles between no mark and mark; any other mark stays. The corner marks every
// unmarked row, or, when there was none, unmarks as unmarkAll says. Returns whether a cell changed.
bool markerClick(ProjectTable &table, int row, const QString &mark, UnmarkAll unmarkAll);

// Whether "Commission" may be pressed with Device list row row selected: the row's mark is "U".
bool canCommission(const Project &project, int row);

// The choices of the Project list's popup menu for column col ("MB Format", "Type Reg", "Mul",
// "Div"; empty for every other column), in vocabulary order.
const QStringList &choiceItems(int col);
// For each choice of column col, whether it is offered enabled for Project list row row.
QList<bool> choiceEnabled(const Project &project, int col, int row);
