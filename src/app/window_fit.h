#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScrollArea>

class QDockWidget;
class QMainWindow;
class QSettings;

// A panel that scrolls where the window gives it less room than its controls need, instead of
// making the window as large as they are: its size hint is the panel's own with room for the
// vertical scroll bar beside it, its minimum a few lines.
class PanelScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit PanelScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// The panel in a PanelScrollArea named after it.
QScrollArea *scrolling(QWidget *panel);
// The panel's body in a PanelScrollArea: the panel as small as its title and a few lines.
void scrollBody(QDockWidget *panel);

// The rectangle of the size wanted (no larger than available) moved the least so that it lies
// within available; wanted as it is when it already does or available is empty.
QRect fitWithin(const QRect &wanted, const QRect &available);

// Where a window whose client area was `client` goes on screens whose available areas are
// `screens` (the primary one first): on the screen under its middle, else on the primary one;
// moved and shrunk the least so that it with its frame (title bar and borders) lies within that
// screen. client as it is when there are no screens.
QRect placeOnScreens(const QRect &client, const QList<QRect> &screens, const QMargins &frame);

// The window's size, place and panels (which are open, where they are docked, their sizes) as the
// user left it, kept in the user's settings.
void saveWindowLayout(const QMainWindow &window, QSettings &settings);
// Brings back what saveWindowLayout kept, on the screens there are now; a damaged layout, or one
// another version of the window kept, is left out and the window stays as it is.
void restoreWindowLayout(QMainWindow &window, const QSettings &settings);
// The window on the screen it is on (or the primary one), as placeOnScreens has it.
void fitWindowToScreen(QMainWindow &window);

// The room the window's panels below the tabs take. The first panel opened gets a height of its
// own there, the window growing by it as far as the screen has room; when the last one closes the
// window gives that room back and the tabs' grids grow again. Panels open when the window shows (a
// layout restored) only take the window's room. A window maximized or full screen
// keeps its size, and so does a panel floating on its own.
class PanelRoom : public QObject
{
    Q_OBJECT
public:
    explicit PanelRoom(QMainWindow *window);

    // A panel of the window's bottom dock area and the height it opens at.
    void addPanel(QDockWidget *panel, int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void panelShown(QDockWidget *panel, int height);
    void panelHidden(QDockWidget *panel);
    bool anyOtherPanelOpen(const QDockWidget *panel) const;
    bool windowResizable() const;

    QMainWindow *m_window;
    QList<QPointer<QDockWidget>> m_panels; // a part may delete its panel before the window goes
    bool m_windowShown = false;
    int m_heightBefore = 0;        // the window's height before the first panel gave it more; 0: none
    int m_heightWithoutPanels = 0; // the window's height when it last changed without a panel open
};
