/*
 * Adapts QTableView to table coordinates. The view's model rows start at table row 1, so view row
 * r is table row r + 1, and table row 0 is drawn by the horizontal header. cellAt and
 * selectedBlock add that 1, and TableModel's cellIndex and tableRow convert in the other
 * direction. A left press on the marker column, in the view or in the header's viewport through
 * the event filter, is stored in m_markerPressRow. It becomes markerClicked only when the release
 * lands on the same marker cell. When row selection is on, setSelection and setCurrentCell widen
 * every selection to whole rows, and closeEditor turns Tab in an editor into a focus move.
 */
#include "grid_view.h"

#include "model/project_table.h"
#include "table_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace {
// Used both as the fixed height of every row and as the minimum width of every column.
constexpr int kRowHeight = 18;
}

GridView::GridView(GridKind kind, QWidget *parent)
    : QTableView(parent)
    , m_kind(kind)
{
    setItemDelegate(new CellDelegate(kind, this));
    // Typing opens a cell only where the model lets it (the typed cells of an edited row).
    setEditTriggers(AnyKeyPressed | EditKeyPressed);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(kRowHeight);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->viewport()->installEventFilter(this);
    // Every grid starts by selecting whole rows; only the device list is limited to a single row,
    // while the others allow ranges of adjacent rows.
    setRowSelection(true, kind != GridKind::DeviceList);
}

void GridView::setTableModel(TableModel *model)
{
    m_model = model;
    setModel(model);
    // Section modes can only be set once setModel has created the sections; the marker column
    // cannot be resized by dragging.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    // The current cell starts at column 1 of the first data row.
    if (model->rowCount() > 0)
        setCurrentCell(1, 1);
}

void GridView::setColumnWidths(const QList<int> &widths)
{
    // Columns beyond the end of the list keep their current width and visibility.
    for (int c = 0; c < widths.size(); ++c)
        setColumnShown(c, widths.at(c));
}

void GridView::setColumnShown(int col, int width)
{
    // A negative width hides the column; a later call with a width of zero or more shows it again.
    setColumnHidden(col, width < 0);
    if (width < 0)
        return;
    // The marker column stays as wide as its symbols.
    if (col > 0 && m_model) {
        QHeaderView *header = horizontalHeader();
        const QString caption = m_model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
        // The caption's text advance plus a header margin on each side and 2 px. For example, a
        // width of 60 at scale 1.25 gives 75, which wins over a 40 px caption; a width of 20 at
        // scale 1.0 is raised to the caption's 40.
        const int captionWidth = header->fontMetrics().horizontalAdvance(caption)
            + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
        width = qMax(qRound(width * m_widthScale), captionWidth);
    }
    setColumnWidth(col, width);
}

QPoint GridView::cellAt(const QPoint &pos) const
{
    const int col = columnAt(pos.x());
    const int row = rowAt(pos.y());
    // A point beside or below the cells lies outside all of them: no column and no row.
    if (col < 0 || row < 0)
        return {-1, -1};
    // Converts the view row to a table row: a point in view row 0 gives table row 1.
    return {col, row + 1};
}

QPoint GridView::cellCentre(int col, int row) const
{
    return visualRect(m_model->cellIndex(col, row)).center();
}

int GridView::currentTableRow() const
{
    return TableModel::tableRow(currentIndex());
}

int GridView::currentTableColumn() const
{
    // -1 when there is no current cell.
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void GridView::setCurrentCell(int col, int row)
{
    // If cellIndex gives no valid index, the current cell and the selection stay as they are.
    const QModelIndex index = m_model->cellIndex(col, row);
    if (!index.isValid())
        return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (isRowSelection())
        flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(index, flags);
    scrollTo(index);
}

void GridView::setRowSelection(bool wholeRows, bool ranges)
{
    setSelectionBehavior(wholeRows ? SelectRows : SelectItems);
    // Row selection with ranges allows contiguous ranges; row selection without ranges allows one
    // row; cell selection always allows a single cell.
    setSelectionMode(wholeRows && ranges ? ContiguousSelection : SingleSelection);
    // The selection takes the new form at once: the current cell alone shows which cell keys reach.
    if (selectionModel() && currentIndex().isValid())
        selectionModel()->select(currentIndex(),
                                 wholeRows ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                           : QItemSelectionModel::ClearAndSelect);
    viewport()->update();
}

QPair<int, int> GridView::selectedBlock() const
{
    // Takes the lowest top and the highest bottom over all selected ranges and converts them to
    // table rows. For example, view rows 4..6 give 5..7. Two separate ranges, 2..4 and 7..7, would
    // give 3..8, including the rows between them.
    int top = -1;
    int bottom = -1;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        if (top < 0 || range.top() + 1 < top)
            top = range.top() + 1;
        bottom = qMax(bottom, range.bottom() + 1);
    }
    if (top < 0)
        top = bottom = currentTableRow();
    return {top, bottom};
}

void GridView::selectBlock(int top, int bottom)
{
    // The block runs from column 1, after the marker column, to the last column; if either end row
    // has no valid index, nothing changes.
    const QModelIndex first = m_model->cellIndex(1, top);
    const QModelIndex last = m_model->cellIndex(m_model->columnCount() - 1, bottom);
    if (!first.isValid() || !last.isValid())
        return;
    // NoUpdate moves the current cell to the block's top row, keeping its column, without touching
    // the selection; column 0 is used when there is no current column.
    selectionModel()->setCurrentIndex(m_model->cellIndex(qMax(currentTableColumn(), 0), top),
                                      QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(first, last),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    const QPoint cell = cellAt(event->position().toPoint());
    const bool onCell = cell.x() >= 0 && cell.y() >= 1;
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // A left press on the marker column records that row; any other left press clears the
        // record, so a later release is not taken as a marker click.
        m_markerPressRow = onCell && cell.x() == 0 ? cell.y() : -1;
        // Fixed cells and the area outside the cells move nothing.
        if (onCell && cell.x() > 0)
            QTableView::mousePressEvent(event);
    }
    // Emitted for every button, including presses outside the cells as (-1, -1). Only left presses
    // on data cells reach QTableView, which is why a right click never selects.
    emit cellPressed(event->button(), cell.x(), cell.y());
}

void GridView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that follows a marker press is consumed here and never reaches QTableView.
    // Releasing over any other cell cancels the click.
    if (event->button() == Qt::LeftButton && m_markerPressRow >= 1) {
        const QPoint cell = cellAt(event->position().toPoint());
        const int row = m_markerPressRow;
        m_markerPressRow = -1;
        if (cell == QPoint(0, row))
            emit markerClicked(row);
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // QTableView's own handler is never called, so double clicks only produce cellDoubleClicked.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint cell = cellAt(event->position().toPoint());
    emit cellDoubleClicked(cell.x(), cell.y());
}

bool GridView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the horizontal header's viewport is handled here; events for other objects go to the
    // base class.
    if (watched != horizontalHeader()->viewport())
        return QTableView::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int section = horizontalHeader()->logicalIndexAt(mouse->position().toPoint());
        // A press stores 0 for the corner cell, and a release emits only if that press came first.
        // Returning true keeps the header from handling either event.
        if (mouse->button() == Qt::LeftButton && section == 0) {
            if (event->type() == QEvent::MouseButtonPress)
                m_markerPressRow = 0;
            else if (m_markerPressRow == 0)
                emit markerClicked(0);
            return true;
        }
        // A press on any other header section clears the record, so a release on the corner after
        // it emits nothing.
        if (event->type() == QEvent::MouseButtonPress)
            m_markerPressRow = -1;
    }
    return QTableView::eventFilter(watched, event);
}

QString GridView::selectionText() const
{
    // In single-cell selection only the current cell's display text is copied, with no captions
    // line.
    if (!isRowSelection())
        return currentIndex().data().toString();
    const auto [top, bottom] = selectedBlock();
    // No selection and no usable current row: nothing is copied.
    if (top < 1)
        return {};
    QList<int> columns;
    // Leaves out the marker column and every hidden column.
    for (int c = 1; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            columns.append(c);
    // A tab or line break inside a cell would split it in the spreadsheet.
    auto line = [&](int row) {
        QStringList cells;
        for (int c : columns) {
            QString text = m_model->table().cell(c, row);
            // For example, "a\tb\r\n" becomes "a b\r " after the two replacements, then "a b "
            // once the carriage return is removed.
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            cells.append(text.remove(QLatin1Char('\r')));
        }
        return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    // Table row 0 supplies the captions line, which comes before the selected rows.
    QString text = line(0);
    for (int r = top; r <= bottom; ++r)
        text += line(r);
    return text;
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    // The copy shortcut is accepted here and goes no further than this view.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(selectionText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // A move that ends edit mode switches to whole rows while the view still selects as it decided
    // before the move, for a single cell: the row is what gets selected.
    if (isRowSelection() && command != QItemSelectionModel::NoUpdate)
        command |= QItemSelectionModel::Rows;
    QTableView::setSelection(rect, command);
}

void GridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in a cell editor leaves the grid as it does outside one, instead of opening the next cell.
    const bool leave = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    // Closing with NoHint keeps QTableView from opening the next or previous cell. editorClosed is
    // emitted before the focus moves on.
    QTableView::closeEditor(editor, leave ? QAbstractItemDelegate::NoHint : hint);
    emit editorClosed();
    if (leave)
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}
