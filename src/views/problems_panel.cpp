/*
 * Lists the problems a check found, inside a dock. A private table model holds a copy of the
 * problem list for display, while the panel keeps the whole ProblemList for its summary, for
 * lines() and for double-click lookups. setProblems, setOutOfDate and clear move the panel between
 * three states: not yet checked, showing a current list, and showing an outdated list that is
 * greyed and opens no rows.
 */
#include "problems_panel.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QString oneLine(const QString &message)
{
    // Example: "a\r\nb  c" becomes "a b c". CRLF turns into a space, and simplified collapses runs
    // of whitespace, including lone line breaks.
    return QString(message).replace(QLatin1String("\r\n"), QLatin1String(" ")).simplified();
}
} // namespace

// The problems as a table: Rows, Device, NV, Message.
class ProblemModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setProblems(const QList<Problem> &problems)
    {
        // The number of problems can change, so the views are reset.
        beginResetModel();
        m_problems = problems;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_problems.size(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *captions[] = {"Row", "Device", "NV", "Message"};
        return QString::fromLatin1(captions[section]);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_problems.size())
            return {};
        const Problem &p = m_problems.at(index.row());
        if (role == Qt::ToolTipRole)
            return p.message().replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        // The row numbers are joined, so rows 4 and 7 show as "4, 7".
        case 0: {
            QStringList rows;
            for (int r : p.rows())
                rows << QString::number(r);
            return rows.join(QStringLiteral(", "));
        }
        case 1:
            return p.device();
        case 2:
            return p.nvName();
        default:
            return oneLine(p.message());
        }
    }

private:
    QList<Problem> m_problems;
};

ProblemsPanel::ProblemsPanel(QWidget *parent)
    : QDockWidget(QStringLiteral("Problems"), parent)
    , m_model(new ProblemModel(this))
{
    setObjectName(QStringLiteral("problemsPanel"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);
    m_summary = new QLabel(body);
    m_summary->setObjectName(QStringLiteral("problemSummary"));
    layout->addWidget(m_summary);
    m_view = new QTableView(body);
    m_view->setObjectName(QStringLiteral("problemList"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    layout->addWidget(m_view, 1);
    setWidget(body);
    // Starts in the not-yet-checked state, with its prompt text.
    clear();

    auto activate = [this](const QModelIndex &index) {
        // Rows out of date may have moved or gone.
        if (!m_outOfDate && index.isValid() && index.row() < m_list.problems.size()
            && m_list.problems.at(index.row()).firstRow() > 0)
            emit rowActivated(m_list.problems.at(index.row()).firstRow());
    };
    // A double click, or Enter: the platform's way of opening an item.
    connect(m_view, &QAbstractItemView::activated, this, activate);
}

void ProblemsPanel::setProblems(const ProblemList &list)
{
    m_list = list;
    m_model->setProblems(list.problems);
    switch (list.outcome) {
    case ProblemList::Outcome::NothingToCheck:
        m_summaryText = QStringLiteral("Nothing to check: the Project list is empty.");
        break;
    case ProblemList::Outcome::Passed:
        // A warning, if there is one, goes on a second summary line.
        m_summaryText = QStringLiteral("No problems: every check passed (%1 records).").arg(list.records)
            + (list.warning.isEmpty() ? QString() : QLatin1Char('\n') + list.warning);
        break;
    case ProblemList::Outcome::Problems:
        // One problem gets singular wording; any other count uses the plural.
        m_summaryText = list.problems.size() == 1
            ? QStringLiteral("1 problem. Double-click it to show its row.")
            : QStringLiteral("%1 problems. Double-click one to show its row.").arg(list.problems.size());
        break;
    }
    // m_checked must be set, or setOutOfDate ignores the list.
    m_checked = true;
    m_outOfDate = false;
    m_summary->setText(m_summaryText);
    m_summary->setEnabled(true);
    m_view->setEnabled(true);
    // The columns fit their contents; then the Message column takes the remaining width.
    m_view->resizeColumnsToContents();
    m_view->horizontalHeader()->setStretchLastSection(true);
}

void ProblemsPanel::setOutOfDate()
{
    // Has no effect before any list exists, and does nothing on a repeat call, so the note is
    // never added twice.
    if (!m_checked || m_outOfDate)
        return;
    m_outOfDate = true;
    // The stored summary is kept, so the note goes in front of the text of the list as it was
    // made.
    m_summary->setText(QStringLiteral("Out of date: the project changed since this list was made. "
                                      "Press F7 to check again.\n")
                       + m_summaryText);
    m_view->setEnabled(false);
}

void ProblemsPanel::clear()
{
    m_list = {};
    m_model->setProblems({});
    m_checked = false;
    m_outOfDate = false;
    // Clearing the stored summary means an old one cannot return with a later out-of-date note.
    m_summaryText.clear();
    m_summary->setText(QStringLiteral("Check (F7) lists every problem of the project here."));
    m_view->setEnabled(true);
}

QStringList ProblemsPanel::lines() const
{
    QStringList lines;
    for (const Problem &p : m_list.problems)
        lines << oneLine(problemText(p));
    return lines;
}
