/*
 * Keeps, for each Project list row, the text behind its error mark: either an error message shown
 * while a command newly marked the row, or the problems of a Problems list that name it.
 * rememberMarks must run as a command starts, so that noteMessage can tell new marks from old
 * ones. Each noteProblems call replaces a row's note the first time it names the row, and toolTip
 * builds the text from the note only when asked, each message once.
 */
#include "error_mark_notes.h"

#include "build/problem_list.h"
#include "model/project.h"

ErrorMarkNotes::ErrorMarkNotes(const Project &project)
    : m_project(project)
{ }

QString ErrorMarkNotes::rowKey(int row) const
{
    const ProjectTable &list = m_project.projectList;
    // Joins device name and Idx with a separator character, so the key follows the row when rows
    // move or are deleted above it.
    return list.cell(PrjCol::DeviceName, row) + QLatin1Char('\x1f') + list.cell(PrjCol::Idx, row);
}

void ErrorMarkNotes::rememberMarks()
{
    const ProjectTable &list = m_project.projectList;
    m_marked.clear();
    for (int r = 1; r < list.rowCount(); ++r)
        if (list.cell(PrjCol::Mark, r) == Mark::Error)
            m_marked.insert(rowKey(r));
}

void ErrorMarkNotes::noteMessage(const QString &message)
{
    const ProjectTable &list = m_project.projectList;
    // One problem made from the message, shared by every row this call notes.
    const QList<Problem> told {problemOfText(message)};
    for (int r = 1; r < list.rowCount(); ++r) {
        if (list.cell(PrjCol::Mark, r) != Mark::Error)
            continue;
        const QString key = rowKey(r);
        // Only rows marked since rememberMarks get the message; adding the key to m_marked stops a
        // later message of the same command from replacing it.
        if (!m_marked.contains(key)) {
            m_notes.insert(key, Note {.problems = told});
            m_moreIndexes.remove(key);
            m_marked.insert(key);
        }
    }
}

void ErrorMarkNotes::noteProblems(const ProblemList &list)
{
    // A row between two others overlaps both: its note tells every problem it has. Each note is
    // made in its place the first time the list names its row, so that a list naming every row of
    // the project never has its notes held twice.
    ++m_listNumber;
    for (int i = 0; i < list.problems.size(); ++i) {
        for (const ErrorRow &r : list.problems.at(i).error.rows) {
            const QString key = rowKey(r.row);
            Note &note = m_notes[key];
            // A row's first naming in this call replaces any older note, message or list; a later
            // naming by another problem index is added once to m_moreIndexes.
            if (note.listNumber != m_listNumber) {
                note = Note {.problems = list.problems, .firstIndex = i, .listNumber = m_listNumber};
                m_moreIndexes.remove(key);
                m_marked.insert(key);
            } else if (i != note.firstIndex) {
                QList<int> &more = m_moreIndexes[key];
                if (!more.contains(i))
                    more.append(i);
            }
        }
    }
}

QString ErrorMarkNotes::toolTip(int row) const
{
    const auto found = m_notes.constFind(rowKey(row));
    QString note;
    if (found != m_notes.cend()) {
        const QList<int> indexes = QList<int> {found->firstIndex} + m_moreIndexes.value(found.key());
        QStringList messages;
        for (int i : indexes)
            if (const QString message = found->problems.at(i).message(); !messages.contains(message))
                messages << message;
        note = messages.join(QStringLiteral("\r\n\r\n"));
    }
    return note.isEmpty() ? QStringLiteral("Marked by a check: Compile Project shows its message")
                          : QString(note).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
