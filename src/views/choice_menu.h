#pragma once

#include <QMenu>
#include <QProxyStyle>

// The look of the choice pop-up: each item as tall as its text plus 5 pixels, the caption drawn
// 5 pixels in from the left in the menu text colour, the highlight text colour while highlighted,
// or the grey text colour when disabled.
class ChoiceMenuStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};

// The pop-up menu of the Project list (`choiceMenu`): rebuilt with the choices of one column at
// every right click that offers them. Each item's data is its index in the vocabulary.
class ChoiceMenu : public QMenu
{
    Q_OBJECT
public:
    explicit ChoiceMenu(QWidget *parent = nullptr);

    // Removes every item, then adds one per choice, in order, enabled as given.
    void rebuild(const QStringList &choices, const QList<bool> &enabled);

signals:
    void choiceClicked(const QString &caption, int index);
};
