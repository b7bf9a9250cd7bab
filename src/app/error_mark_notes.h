#pragma once

#include "build/problem_list.h"

#include <QHash>
#include <QSet>
#include <QString>

class Project;

// What a "!" mark of the Project list tells as its tool tip: the message of the check that set
// it. The marks at the start of a command are remembered; an error shown during the command is
// noted on every row it newly marked, and the Problems list notes each row's problems. A row is
// known by its device name and "Idx", so a note moves with its row.
class ErrorMarkNotes
{
public:
    explicit ErrorMarkNotes(const Project &project);

    void rememberMarks();
    void noteMessage(const QString &message);
    void noteProblems(const ProblemList &list);
    // The tool tip of Project list row `row`'s "!" mark.
    QString toolTip(int row) const;

private:
    QString rowKey(int row) const;

    // A row's note: the message that marked it, or the problems of a list that name it (their texts
    // are made when the tool tip is asked for: a list can name every one of 65,535 rows).
    struct Note
    {
        QString message {};
        QList<Problem> problems {}; // the whole list, shared
        int firstIndex = -1;        // of the first problem that names the row
        QList<int> moreIndexes {};  // of the others (a row between two it overlaps)
        int listNumber = 0;         // of the noteProblems call that noted the problems
    };

    const Project &m_project;
    int m_listNumber = 0;         // noteProblems calls so far
    QHash<QString, Note> m_notes; // by row key
    QSet<QString> m_marked;       // rows marked "!" when the running command started
};
