#include "window_fit.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTimer>

#include <algorithm>

PanelScrollArea::PanelScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

QScrollArea *scrolling(QWidget *panel)
{
    auto *area = new PanelScrollArea;
    area->setObjectName(panel->objectName() + QStringLiteral("Scroll"));
    area->setWidget(panel);
    return area;
}

void scrollBody(QDockWidget *panel)
{
    // The area takes the body's place first: a dock hides the widget it lets go of.
    QWidget *body = panel->widget();
    auto *area = new PanelScrollArea;
    area->setObjectName(panel->objectName() + QStringLiteral("Scroll"));
    panel->setWidget(area);
    area->setWidget(body);
    body->show();
}

QSize PanelScrollArea::sizeHint() const
{
    // QScrollArea bounds its hint to a few dozen lines and leaves the scroll bar out: the panel shown
    // whole wherever there is room for it, the scroll bar not covering its right edge when it is not.
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width() + frame, frame);
}

QSize PanelScrollArea::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return {line * 4, line * 4};
}

QRect fitWithin(const QRect &wanted, const QRect &available)
{
    if (available.isEmpty())
        return wanted;
    QRect fitted(wanted.topLeft(), wanted.size().expandedTo(QSize(1, 1)).boundedTo(available.size()));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

namespace {
const QString kGeometryKey = QStringLiteral("Window/Geometry");
const QString kPanelsKey = QStringLiteral("Window/Panels");
// The panels' layout as this window arranges them; another number is another arrangement, not
// brought back.
constexpr int kPanelsVersion = 1;

QList<QRect> availableScreens()
{
    QList<QRect> screens;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    return screens;
}

// The window's frame as the window system drew it, or before it did, as large as the style draws one.
QMargins frameMargins(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    if (frame != client)
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    const QStyle *style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return {border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), border, border};
}
} // namespace

QRect placeOnScreens(const QRect &client, const QList<QRect> &screens, const QMargins &frame)
{
    if (screens.isEmpty())
        return client;
    const QRect *screen = &screens.constFirst();
    for (const QRect &s : screens)
        if (s.contains(client.center())) {
            screen = &s;
            break;
        }
    const QRect framed = fitWithin(client.marginsAdded(frame), *screen);
    const QRect placed = framed.marginsRemoved(frame);
    return placed.isValid() ? placed : QRect(framed.topLeft(), QSize(1, 1));
}

void saveWindowLayout(const QMainWindow &window, QSettings &settings)
{
    settings.setValue(kGeometryKey, window.saveGeometry());
    settings.setValue(kPanelsKey, window.saveState(kPanelsVersion));
}

void restoreWindowLayout(QMainWindow &window, const QSettings &settings)
{
    // Each is checked whole before anything of it is used.
    const QVariant geometry = settings.value(kGeometryKey);
    if (geometry.typeId() == QMetaType::QByteArray)
        window.restoreGeometry(geometry.toByteArray());
    const QVariant panels = settings.value(kPanelsKey);
    if (panels.typeId() == QMetaType::QByteArray)
        window.restoreState(panels.toByteArray(), kPanelsVersion);
    fitWindowToScreen(window);
}

void fitWindowToScreen(QMainWindow &window)
{
    if (window.isMaximized() || window.isFullScreen())
        return;
    QRect client = window.geometry();
    client.setSize(client.size().expandedTo(window.minimumSizeHint()));
    window.setGeometry(placeOnScreens(client, availableScreens(), frameMargins(window)));
}

PanelRoom::PanelRoom(QMainWindow *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

void PanelRoom::addPanel(QDockWidget *panel, int height)
{
    m_panels.append(panel);
    connect(panel->toggleViewAction(), &QAction::toggled, this, [this, panel, height](bool shown) {
        if (shown)
            panelShown(panel, height);
        else
            panelHidden(panel);
    });
}

bool PanelRoom::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own show event comes after its children's: panels shown before it were open
    // when the window opened.
    if (watched == m_window && event->type() == QEvent::Show)
        m_windowShown = true;
    else if (watched == m_window && event->type() == QEvent::Hide)
        m_windowShown = false;
    // A panel shown makes the window taller at once where the window was too low for it: the
    // height to give back is the one it had last without panels.
    if (watched == m_window && event->type() == QEvent::Resize && !anyOtherPanelOpen(nullptr))
        m_heightWithoutPanels = m_window->height();
    return QObject::eventFilter(watched, event);
}

bool PanelRoom::anyOtherPanelOpen(const QDockWidget *panel) const
{
    return std::any_of(m_panels.cbegin(), m_panels.cend(), [panel](const QPointer<QDockWidget> &p) {
        return p && p != panel && !p->isHidden() && !p->isFloating();
    });
}

bool PanelRoom::windowResizable() const
{
    return !m_window->isMaximized() && !m_window->isFullScreen();
}

void PanelRoom::panelShown(QDockWidget *panel, int height)
{
    // The action is checked before the panel shows: shown here, the panel opened is in front of
    // the others in its place.
    if (panel->isHidden())
        panel->show();
    panel->raise();
    if (!m_windowShown || panel->isFloating() || anyOtherPanelOpen(panel))
        return;
    const int before = m_heightWithoutPanels > 0 ? m_heightWithoutPanels : m_window->height();
    m_window->resizeDocks({panel}, {height}, Qt::Vertical);
    if (!windowResizable())
        return;
    // The frame grows downwards by the panel's height, moved up where the screen ends first.
    const QRect frame = m_window->frameGeometry();
    const int frameExtra = frame.height() - m_window->height();
    const QRect room = m_window->screen() ? m_window->screen()->availableGeometry() : QRect();
    const QRect grown = fitWithin(frame.adjusted(0, 0, 0, height), room);
    m_heightBefore = before;
    if (grown.height() - frameExtra > m_window->height()) {
        m_window->resize(m_window->width(), grown.height() - frameExtra);
        if (grown.top() != frame.top())
            m_window->move(grown.topLeft());
    }
    m_window->resizeDocks({panel}, {height}, Qt::Vertical);
}

void PanelRoom::panelHidden(QDockWidget *panel)
{
    if (m_heightBefore <= 0 || anyOtherPanelOpen(panel))
        return;
    const int before = m_heightBefore;
    m_heightBefore = 0;
    if (!windowResizable())
        return;
    // Once the panel is out of the layout.
    QTimer::singleShot(0, this, [this, panel = QPointer<QDockWidget>(panel), before] {
        if (panel && panel->isHidden() && !anyOtherPanelOpen(panel) && windowResizable()) {
            // The window's minimum without the panel first, or the height would be held at it.
            m_window->layout()->activate();
            m_window->resize(m_window->width(), before);
        }
    });
}
