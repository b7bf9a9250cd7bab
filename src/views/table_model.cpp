/*
 * TableModel reads and writes cells straight in the ProjectTable, shifting rows by one through
 * tableRow and cellIndex, so its only state is m_rows, the row count already announced to views.
 * Logic that changes the table directly must follow with sync() or cellChanged() for views to see
 * it, while setData writes and signals by itself. Editable cells and marker tips come from two
 * optional callbacks that are consulted on each request.
 */
#include "table_model.h"

#include "model/project_table.h"

TableModel::TableModel(ProjectTable &table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_rows(table.rowCount() - 1)
{ }

int TableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : m_rows;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one with a parent, has no data.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_table.cell(index.column(), tableRow(index));
    if (role == Qt::ToolTipRole && index.column() == 0 && m_markTip) {
        const QString mark = m_table.cell(0, tableRow(index));
        // An empty mark never reaches the callback.
        const QString tip = mark.isEmpty() ? QString() : m_markTip(mark, tableRow(index));
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_table.columnCount() ? QVariant(m_table.cell(section, 0)) : QVariant();
    // Model row 0 is table row 1 and is headed "1", so the header shows table row numbers.
    return section >= 0 && section < m_rows ? QVariant(section + 1) : QVariant();
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // The marker column is neither enabled nor selectable.
    if (index.column() == 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable && m_editable(index.column(), tableRow(index)))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Going through flags means the marker column and every cell the callback refuses reject typed
    // text.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    QString text = value.toString();
    // Pasted "a\r\nb" is stored as "ab".
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    // Unchanged text still counts as accepted but signals nothing.
    if (m_table.cell(index.column(), tableRow(index)) != text) {
        m_table.setCell(index.column(), tableRow(index), text);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

void TableModel::setEditableCells(std::function<bool(int, int)> editable)
{
    m_editable = std::move(editable);
}

void TableModel::setMarkToolTip(std::function<QString(const QString &, int)> tip)
{
    m_markTip = std::move(tip);
}

void TableModel::sync()
{
    const int rows = m_table.rowCount() - 1;
    if (rows > m_rows) {
        // With 5 rows known and 8 in the table, rows 5 to 7 are announced as inserted.
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // Which cells changed is unknown here, so every caption and cell is announced.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

void TableModel::cellChanged(int col, int tableRow)
{
    const QModelIndex i = cellIndex(col, tableRow);
    // cellIndex is invalid for the caption row and for rows beyond the model, which are passed
    // over.
    if (i.isValid())
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}
