/*
 * Filters a grid's rows by a case-insensitive substring and keeps the current row on a visible
 * one. FindBar's edit refilters on every text change and shows "shown of total" in its label.
 * Escape or the close button clears the text, hides the bar and shows every row. Switching grids
 * first unhides all rows of the old one.
 */
#include "find_bar.h"

#include "grid_view.h"
#include "model/project_table.h"
#include "table_model.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
// Cell 0 is skipped; a row matches when any later cell contains the text, ignoring case.
bool rowMatches(const ProjectTable &table, int row, const QString &text)
{
    const TableRow &cells = table.tableRow(row);
    for (int c = 1; c < cells.size(); ++c)
        if (cells.at(c).contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

int dataRows(const ProjectTable &table)
{
    // An empty table with two rows counts as zero data rows; otherwise every row but one is data,
    // so 5 rows give 4.
    return table.isEmpty() && table.rowCount() == 2 ? 0 : table.rowCount() - 1;
}
} // namespace

int filterGridRows(GridView *grid, const QString &text)
{
    if (!grid || !grid->tableModel())
        return 0;
    const ProjectTable &table = grid->tableModel()->table();
    const int rows = grid->tableModel()->rowCount();
    int shown = 0;
    const bool updates = grid->updatesEnabled();
    // Updates stay off while rows are hidden, so the grid repaints once; the earlier state returns
    // afterwards.
    grid->setUpdatesEnabled(false);
    for (int i = 0; i < rows; ++i) {
        // Model row i is table row i + 1. Empty text matches every row, which unhides them all.
        const bool match = text.isEmpty() || rowMatches(table, i + 1, text);
        if (grid->isRowHidden(i) == match)
            grid->setRowHidden(i, !match);
        shown += match ? 1 : 0;
    }
    // Delete, Import XIF and the link commands act on the current row: it must be one the user sees.
    // A hidden current row gives way to the nearest shown one below it, else above it, else to none.
    const QModelIndex current = grid->currentIndex();
    if (current.isValid() && grid->isRowHidden(current.row())) {
        int next = -1;
        // Looks below first, then above: with row 3 current and rows 3 to 5 hidden, row 6 becomes
        // current, keeping the column.
        for (int i = current.row() + 1; i < rows && next < 0; ++i)
            next = grid->isRowHidden(i) ? -1 : i;
        for (int i = current.row() - 1; i >= 0 && next < 0; --i)
            next = grid->isRowHidden(i) ? -1 : i;
        grid->setCurrentIndex(next < 0 ? QModelIndex() : grid->model()->index(next, current.column()));
    }
    grid->setUpdatesEnabled(updates);
    grid->viewport()->update();
    // The count is capped at the data rows.
    return text.isEmpty() ? dataRows(table) : qMin(shown, dataRows(table));
}

FindBar::FindBar(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("findBar"));
    m_edit->setObjectName(QStringLiteral("findEdit"));
    m_edit->setPlaceholderText(QStringLiteral("Find in the list (Esc clears)"));
    m_edit->setClearButtonEnabled(true);
    m_edit->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findCloseButton"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Clear the find box and show every row (Esc)"));
    close->setAutoRaise(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Find:"), this));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_count);
    layout->addWidget(close);
    connect(m_edit, &QLineEdit::textChanged, this, &FindBar::refilter);
    connect(close, &QToolButton::clicked, this, &FindBar::clearAndClose);
    hide();
}

void FindBar::setGrid(GridView *grid)
{
    if (grid == m_grid)
        return;
    // The old grid gets all its rows back before the bar leaves it.
    if (m_grid)
        filterGridRows(m_grid, QString());
    m_grid = grid;
    refilter();
}

QString FindBar::text() const
{
    return m_edit->text();
}

void FindBar::setText(const QString &text)
{
    // Only non-empty text shows the bar; empty text leaves it as it is.
    if (!text.isEmpty())
        show();
    m_edit->setText(text);
}

void FindBar::activate()
{
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void FindBar::clearAndClose()
{
    // Read before hide(), since hiding the bar takes the focus from the edit.
    const bool hadFocus = m_edit->hasFocus();
    m_edit->clear();
    hide();
    if (hadFocus && m_grid)
        m_grid->setFocus();
}

void FindBar::refilter()
{
    const int shown = filterGridRows(m_grid, text());
    // filterGridRows has already run, so rows are restored even when the label is cleared.
    if (!m_grid || !m_grid->tableModel() || text().isEmpty()) {
        m_count->clear();
        return;
    }
    const ProjectTable &table = m_grid->tableModel()->table();
    const int total = dataRows(table);
    m_count->setText(QStringLiteral("%1 of %2 rows").arg(shown).arg(total));
}

QString FindBar::countText() const
{
    return m_count->text();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the edit is consumed here and never reaches other handlers.
    if (watched == m_edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        clearAndClose();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
