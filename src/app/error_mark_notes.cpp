#include "error_mark_notes.h"

#include "build/problem_list.h"
#include "model/project.h"

ErrorMarkNotes::ErrorMarkNotes(const Project &project)
    : m_project(project)
{ }

QString ErrorMarkNotes::rowKey(int row) const
{
    const ProjectTable &list = m_project.projectList;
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
    for (int r = 1; r < list.rowCount(); ++r) {
        if (list.cell(PrjCol::Mark, r) != Mark::Error)
            continue;
        const QString key = rowKey(r);
        if (!m_marked.contains(key)) {
            m_notes.insert(key, message);
            m_marked.insert(key);
        }
    }
}

void ErrorMarkNotes::noteProblems(const ProblemList &list)
{
    // A row between two others overlaps both: its note tells every problem it has.
    QHash<QString, QStringList> notes;
    for (const Problem &problem : list.problems) {
        for (int r : problem.rows) {
            QStringList &messages = notes[rowKey(r)];
            if (!messages.contains(problem.message))
                messages << problem.message;
        }
    }
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        m_notes.insert(it.key(), it.value().join(QStringLiteral("\r\n\r\n")));
        m_marked.insert(it.key());
    }
}

QString ErrorMarkNotes::toolTip(int row) const
{
    const QString note = m_notes.value(rowKey(row));
    return note.isEmpty() ? QStringLiteral("Marked by a check: Compile Project shows its message")
                          : QString(note).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
