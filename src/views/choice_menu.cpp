/*
 * Gives the choice pop-up its own proxy style and fills it with one action per choice.
 * sizeFromContents and drawControl only change menu items; every other element goes to the base
 * style. rebuild must be called before each showing, since the menu keeps whatever actions the
 * last rebuild left.
 */
#include "choice_menu.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace {
constexpr int kTextInset = 5;
constexpr int kExtraHeight = 5;
} // namespace

QSize ChoiceMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                        const QWidget *widget) const
{
    if (type != CT_MenuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // An option that is not a menu item falls back to its own font metrics and an empty caption,
    // so the item is just 10 pixels wide.
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    const QFontMetrics metrics = item ? QFontMetrics(item->font) : option->fontMetrics;
    const QString text = item ? item->text : QString();
    // The inset on both sides keeps the caption clear of the menu's frame.
    return {metrics.horizontalAdvance(text) + 2 * kTextInset, metrics.height() + kExtraHeight};
}

void ChoiceMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = item->state & State_Enabled;
    // A disabled item is never highlighted, even while the mouse is over it.
    const bool highlighted = enabled && (item->state & State_Selected);
    const QPalette &palette = item->palette;
    painter->save();
    painter->fillRect(item->rect, highlighted ? palette.highlight() : palette.window());
    QColor colour = palette.color(QPalette::Active, QPalette::WindowText);
    // Text colour order: disabled grey wins, then highlighted text, else the active window text.
    if (!enabled)
        colour = palette.color(QPalette::Disabled, QPalette::WindowText);
    else if (highlighted)
        colour = palette.color(QPalette::Active, QPalette::HighlightedText);
    painter->setPen(colour);
    painter->setFont(item->font);
    // Only the left edge moves in; mnemonic underlines are hidden, so an '&' in a caption shows no
    // underline.
    painter->drawText(item->rect.adjusted(kTextInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic,
                      item->text);
    painter->restore();
}

ChoiceMenu::ChoiceMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("choiceMenu"));
    auto *style = new ChoiceMenuStyle();
    // The menu becomes the style's parent, so the style is deleted with the menu.
    style->setParent(this);
    setStyle(style);
}

void ChoiceMenu::rebuild(const QStringList &choices, const QList<bool> &enabled)
{
    clear();
    for (int i = 0; i < choices.size(); ++i) {
        QAction *action = addAction(choices.at(i));
        action->setData(i);
        // Any choice past the end of the enabled list is disabled; for example, three choices with
        // enabled {true} leave items 1 and 2 disabled.
        action->setEnabled(i < enabled.size() && enabled.at(i));
        connect(action, &QAction::triggered, this,
                [this, action] { emit choiceClicked(action->text(), action->data().toInt()); });
    }
}
