#include "cell_delegate.h"

#include "mark_icons.h"
#include "model/project.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

namespace {
const char *const kFreshEditor = "freshEditor";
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
    connect(editor, &QLineEdit::textEdited, self, [self, editor] {
        editor->setProperty(kFreshEditor, false);
        emit self->commitData(editor);
    });
    editor->setProperty(kFreshEditor, true);
    return editor;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    // A cell opened for typing (by a click, a double click or a key) holds its text selected until
    // the first keystroke, so that typing replaces it; the table's refreshes write the text again
    // meanwhile, which would clear the selection. Later updates leave the typist's cursor alone.
    if (editor->property(kFreshEditor).toBool()) {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->selectAll();
    }
}
