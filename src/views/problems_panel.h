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
};
