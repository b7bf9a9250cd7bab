#pragma once

#include <QStyledItemDelegate>

// Which table a grid shows; it decides the row-mark symbols.
enum class GridKind { DeviceList, NvList, ProjectList };

// Draws the marker column of a grid like a fixed column with the row-mark symbols, and gives the
// typed cells of the Project list a line editor whose every keystroke reaches the table at once.
// Escape gives the cell back the text it had when the editor opened; the editor keeps its own undo
// and redo (Ctrl+Z, Ctrl+Shift+Z) while the table follows its text.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CellDelegate(GridKind kind, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The symbol's colour for a circle mark of this grid, or an invalid colour.
    static QColor circleColour(GridKind kind, const QString &mark);

private:
    void paintMarker(QPainter *painter, const QStyleOptionViewItem &option, const QString &mark) const;

    GridKind m_kind;
};
