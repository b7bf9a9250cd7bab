#include "cell_delegate.h"

#include "mark_icons.h"
#include "model/project.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {
const char *const kFreshEditor = "freshEditor";
const char *const kOpeningText = "openingText"; // the cell's text when its editor opened
} // namespace

CellDelegate::CellDelegate(GridKind kind, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_kind(kind)
{ }

QColor CellDelegate::circleColour(GridKind kind, const QString &mark)
{
    if (kind == GridKind::NvList && mark == Mark::Chosen)
        return QColor(0, 0, 255);
    if (kind == GridKind::NvList && mark == Mark::Accepted)
        return QColor(0, 128, 0);
    if (kind == GridKind::ProjectList && mark == Mark::Remove)
        return QColor(255, 0, 0);
    return {};
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == 0)
        paintMarker(painter, option, index.data().toString());
    else
        QStyledItemDelegate::paint(painter, option, index);
}

void CellDelegate::paintMarker(QPainter *painter, const QStyleOptionViewItem &option, const QString &mark) const
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // A fixed cell: drawn like a header section.
    QStyleOptionHeader header;
    header.rect = option.rect;
    header.palette = option.palette;
    header.state = QStyle::State_Enabled | QStyle::State_Raised;
    header.position = QStyleOptionHeader::Middle;
    header.orientation = Qt::Vertical;
    style->drawControl(QStyle::CE_HeaderSection, &header, painter, widget);

    QPixmap icon;
    if (m_kind == GridKind::DeviceList && mark == Mark::Uncommissioned)
        icon = MarkIcons::power();
    else if (m_kind == GridKind::ProjectList && mark == Mark::Editing)
        icon = MarkIcons::edit();
    else if (m_kind == GridKind::ProjectList && mark == Mark::Error)
        icon = MarkIcons::warning();
    if (!icon.isNull()) {
        painter->drawPixmap(option.rect, icon);
        return;
    }

    const QColor colour = circleColour(m_kind, mark);
    if (colour.isValid()) {
        const QRect r = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(colour, 0));
        painter->setBrush(colour);
        // 10 x 10, 4 pixels in from the cell's right and top edges.
        painter->drawEllipse(QRect(r.x() + r.width() - 14, r.y() + 4, 10, 10));
        painter->restore();
        return;
    }

    if (!mark.isEmpty()) {
        painter->save();
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawText(option.rect, Qt::AlignCenter, mark);
        painter->restore();
    }
}

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The cell follows the typing, as a grid editor does; commands then never see stale text.
    auto *self = const_cast<CellDelegate *>(this);
    connect(editor, &QLineEdit::textEdited, self, [editor] { editor->setProperty(kFreshEditor, false); });
    // Typed, undone or redone in the editor: the cell follows (the cell's own text written back is no change).
    connect(editor, &QLineEdit::textChanged, self, [self, editor] { emit self->commitData(editor); });
    editor->setProperty(kFreshEditor, true);
    return editor;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QString text = index.data(Qt::EditRole).toString();
    if (!line->property(kOpeningText).isValid())
        line->setProperty(kOpeningText, text);
    // The table's refreshes bring back the text typed: written again, it would wipe the editor's
    // undo history and its cursor.
    if (line->text() != text)
        line->setText(text);
    // A cell opened for typing (by a click, a double click or a key) holds its text selected until
    // the first keystroke, so that typing replaces it.
    if (line->property(kFreshEditor).toBool())
        line->selectAll();
}

bool CellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *line = qobject_cast<QLineEdit *>(watched);
    if (line && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && line->property(kOpeningText).isValid()) {
        // Cancelled: the cell as it was when the editor opened, the keystrokes written meanwhile undone.
        line->setText(line->property(kOpeningText).toString());
        emit commitData(line);
        emit closeEditor(line, QAbstractItemDelegate::NoHint);
        return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
