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

    // A row's note: the problems of a list that name it, or the message that marked it as a list of
    // one problem (their texts are made when the tool tip is asked for: a list can name every one of
    // 65,535 rows, so a note holds no more than a shared list and two numbers).
    struct Note
    {
        QList<Problem> problems {}; // the whole list, shared by every note of the call that made it
        int firstIndex = 0;         // of the first problem that names the row
        int listNumber = 0;         // of the noteProblems call that made it (0: a message's)
    };

    const Project &m_project;
    int m_listNumber = 0;         // noteProblems calls so far
    QHash<QString, Note> m_notes; // by row key
    // The other problems of rows a list names more than once (a row between two it overlaps).
    QHash<QString, QList<int>> m_moreIndexes;
    QSet<QString> m_marked; // rows marked "!" when the running command started
};
