#pragma once

#include "build/problem_list.h"

#include <QDockWidget>

class QLabel;
class QTableView;
class ProblemModel;

// "Problems": every problem the checks find at once, in the order of the checks, with its rows,
// device, NV and message. A double click on a problem about rows asks for its first row.
class ProblemsPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit ProblemsPanel(QWidget *parent = nullptr);

    void setProblems(const ProblemList &list);
    // The project changed since the list was made: the list is greyed and says how to have it again.
    void setOutOfDate();
    bool isOutOfDate() const { return m_outOfDate; }
    // Another project: nothing listed, as before the first check.
    void clear();
    const ProblemList &problems() const { return m_list; }
    // The messages as they stand in the list, one line each ("Row 4: #E04 No address assigned: Dev.nv").
    QStringList lines() const;

    QTableView *view() const { return m_view; }

signals:
    // A Project list row to select and show.
    void rowActivated(int row);

private:
    ProblemList m_list;
    ProblemModel *m_model;
    QTableView *m_view;
    QLabel *m_summary;
    QString m_summaryText; // of the list as it was made
    bool m_outOfDate = false;
    bool m_checked = false; // a list was made (and not cleared since)
};
