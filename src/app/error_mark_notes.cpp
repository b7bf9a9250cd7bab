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
            m_notes.insert(key, Note {message, {}, {}});
            m_marked.insert(key);
        }
    }
}

void ErrorMarkNotes::noteProblems(const ProblemList &list)
{
    // A row between two others overlaps both: its note tells every problem it has.
    QHash<QString, Note> notes;
    for (int i = 0; i < list.problems.size(); ++i) {
        for (const ErrorRow &r : list.problems.at(i).error.rows) {
            Note &note = notes[rowKey(r.row)];
            if (note.indexes.isEmpty())
                note.problems = list.problems;
            note.indexes.append(i);
        }
    }
    for (auto it = notes.begin(); it != notes.end(); ++it) {
        m_marked.insert(it.key());
        m_notes.insert(it.key(), std::move(it.value()));
    }
}

QString ErrorMarkNotes::toolTip(int row) const
{
    const auto found = m_notes.constFind(rowKey(row));
    QString note;
    if (found != m_notes.cend()) {
        note = found->message;
        QStringList messages;
        for (int i : found->indexes)
            if (const QString message = found->problems.at(i).message(); !messages.contains(message))
                messages << message;
        if (!messages.isEmpty())
            note = messages.join(QStringLiteral("\r\n\r\n"));
    }
    return note.isEmpty() ? QStringLiteral("Marked by a check: Compile Project shows its message")
                          : QString(note).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
