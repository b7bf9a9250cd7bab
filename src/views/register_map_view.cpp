/*
 * RegisterMapView turns the Project list into a RegisterMap through buildRegisterMap, keeps a
 * row-to-block index beside it, and leaves all geometry, hit testing and drawing to a
 * RegisterMapPainter built afresh from m_map with the current scale and scroll offsets. Edits
 * reach the map through scheduleRebuild, whose zero-interval single-shot timer merges several
 * calls made in one event-loop pass into one rebuild. While m_fitted is set, the scale follows the
 * viewport width on each rebuild and resize; any setScale call clears it. RegisterMapPanel wraps
 * the view with zoom and export buttons, refreshes its summary label on each rebuilt signal, and
 * reaches dialogs and messages only through its callback members.
 */
#include "register_map_view.h"

#include "export/export_file.h"
#include "export/point_list.h"
#include "model/errors.h"
#include "model/project.h"
#include "report/register_map_painter.h"
#include "work_progress.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {
// Upper bound, in pixels per register, for every scale, whether fitted or zoomed.
constexpr double kMaxScale = 64.0;
constexpr double kAutoMinScale = 8.0; // an automatic scale keeps gaps of one register visible
// Each zoom step multiplies or divides the scale by this factor: 16 becomes 24, then 36.
constexpr double kZoomStep = 1.5;
} // namespace

RegisterMapView::RegisterMapView(const Project &project, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_project(project)
{
    setObjectName(QStringLiteral("registerMap"));
    viewport()->setMouseTracking(true);
    // The viewport is declared opaque and not auto-filled, so Qt neither erases nor fills it
    // before paintEvent; everything on screen comes from RegisterMapPainter::paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Set here so that the first rebuild and resize fit the map to the width.
    m_fitted = true;
    // A single-shot timer with interval 0 fires once control returns to the event loop.
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &RegisterMapView::rebuild);
    horizontalScrollBar()->setSingleStep(40);
    // One wheel or arrow step moves the strips by exactly one strip pitch.
    verticalScrollBar()->setSingleStep(RegisterMapPainter::kStripPitch);
}

void RegisterMapView::scheduleRebuild()
{
    // Starting an already running timer restarts it, so a burst of edits ends in a single rebuild.
    m_rebuildTimer.start();
}

void RegisterMapView::rebuild()
{
    // Stopped so that a rebuild still pending from scheduleRebuild does not repeat this one.
    m_rebuildTimer.stop();
    m_map = buildRegisterMap(m_project);
    // Every row starts as -1, the caption row and unmapped rows included; each block's row must
    // lie below the list's row count to be indexed here.
    m_blockOfRow.fill(-1, m_project.projectList.rowCount());
    for (qsizetype i = 0; i < m_map.blocks.size(); ++i)
        m_blockOfRow[m_map.blocks.at(i).row] = int(i);
    // A fitted scale is clamped to 8..64: a map whose fit scale is 2 is drawn at 8 and scrolls
    // sideways.
    if (m_fitted)
        m_scale = qBound(kAutoMinScale, RegisterMapPainter(m_map).fitScale(viewport()->width()), kMaxScale);
    updateScrollBars();
    viewport()->update();
    emit rebuilt();
}

int RegisterMapView::blockOfRow(int row) const
{
    return row >= 0 && row < m_blockOfRow.size() ? m_blockOfRow.at(row) : -1;
}

void RegisterMapView::setScale(double scale, int anchorX)
{
    const RegisterMapPainter painter(m_map);
    // The lowest scale is the smaller of the fit scale and 8: a fit scale of 3 allows zooming out
    // to 3, while a map that fits at 20 may still go down to 8.
    const double lowest = qMin(painter.fitScale(viewport()->width()), kAutoMinScale);
    scale = qBound(lowest, scale, kMaxScale);
    // An anchor left of the gutter, the default -1 included, becomes the middle of the area right
    // of the gutter.
    if (anchorX < RegisterMapPainter::kGutter)
        anchorX = RegisterMapPainter::kGutter + (viewport()->width() - RegisterMapPainter::kGutter) / 2;
    // The register under the anchor stays under it.
    const double registerAtAnchor = (anchorX - RegisterMapPainter::kGutter + horizontalScrollBar()->value()) / m_scale;
    m_scale = scale;
    // Even fitToWidth comes through here, so after it later resizes keep the scale it chose.
    m_fitted = false;
    // The range must follow the new content width before setValue, which would otherwise clamp the
    // value to the old range.
    updateScrollBars();
    horizontalScrollBar()->setValue(
        int(std::lround(registerAtAnchor * m_scale - (anchorX - RegisterMapPainter::kGutter))));
    viewport()->update();
}

void RegisterMapView::zoomIn()
{
    setScale(m_scale * kZoomStep);
}

void RegisterMapView::zoomOut()
{
    setScale(m_scale / kZoomStep);
}

void RegisterMapView::fitToWidth()
{
    // The fit scale goes through setScale, whose lower bound admits it even when it is below 8;
    // the view then returns to the lowest address.
    setScale(RegisterMapPainter(m_map).fitScale(viewport()->width()));
    horizontalScrollBar()->setValue(0);
}

void RegisterMapView::setSelectedRow(int row)
{
    // Kept even when the row has no block; painting receives it as it is.
    m_selectedRow = row;
    const int block = blockOfRow(row);
    if (block >= 0) {
        const QRectF rect = RegisterMapPainter(m_map).blockRect(block, m_scale);
        const int visibleWidth = viewport()->width() - RegisterMapPainter::kGutter;
        const double left = rect.left() - RegisterMapPainter::kGutter;
        QScrollBar *h = horizontalScrollBar();
        // Scrolls only when the block's left edge is left of the view or its right edge, clipped
        // to the visible width, is right of it; a block wider than the view thus counts as shown
        // once its left edge is. A block 100 wide at 1000 in a 400-wide view is centred at scroll
        // 850.
        if (left < h->value() || left + qMin(rect.width(), double(visibleWidth)) > h->value() + visibleWidth)
            h->setValue(int(left - qMax(0.0, (visibleWidth - rect.width()) / 2)));
        const int visibleHeight = viewport()->height() - RegisterMapPainter::kAxisHeight;
        const double top = rect.top() - RegisterMapPainter::kAxisHeight;
        QScrollBar *v = verticalScrollBar();
        // Centred the same way; a negative or too large value is clamped by the scroll bar to its
        // range.
        if (top < v->value() || top + rect.height() > v->value() + visibleHeight)
            v->setValue(int(top - (visibleHeight - rect.height()) / 2));
    }
    viewport()->update();
}

int RegisterMapView::blockAt(const QPoint &viewportPos) const
{
    // The hit test needs both scroll offsets and the scale to map the viewport point onto the map.
    return RegisterMapPainter(m_map).blockAt(viewportPos, horizontalScrollBar()->value(), verticalScrollBar()->value(),
                                             m_scale);
}

QPoint RegisterMapView::blockCentre(int row) const
{
    const int block = blockOfRow(row);
    if (block < 0)
        return QPoint(-1, -1);
    const QRectF rect = RegisterMapPainter(m_map).blockRect(block, m_scale);
    // A block narrower than one pixel counts as one pixel wide, so the point stays on it;
    // subtracting the scroll values turns map coordinates into viewport ones.
    return QPoint(int(rect.left() + qMax(1.0, rect.width()) / 2) - horizontalScrollBar()->value(),
                  int(rect.center().y()) - verticalScrollBar()->value());
}

QString RegisterMapView::blockTip(int block) const
{
    // An index of -1 from blockAt gives an empty tip, which viewportEvent turns into hiding the
    // tip.
    if (block < 0 || block >= m_map.blocks.size())
        return QString();
    const MapBlock &b = m_map.blocks.at(block);
    const ProjectTable &list = m_project.projectList;
    const QString type = registerTypeName(b.type);
    const QString name = list.cell(PrjCol::DeviceName, b.row) + QLatin1Char('.') + list.cell(PrjCol::NvName, b.row);
    QStringList lines;
    lines << QStringLiteral("Row %1: %2").arg(b.row).arg(name);
    // A single register shows one address, several show first..last.
    const QString range = b.count > 1 ? QStringLiteral("%1..%2").arg(b.first).arg(b.last()) : QString::number(b.first);
    // When registerReference yields nothing, the parenthesis below is left out.
    const QString reference = b.count > 1 ? registerReference(type, QString::number(b.first)) + QStringLiteral("..")
            + registerReference(type, QString::number(b.last()))
                                          : registerReference(type, QString::number(b.first));
    // The three-string arg fills %1 to %3 first, so the later single-value arg calls take the
    // lowest markers left, %4 and then %5, which is the plural "s".
    lines << QStringLiteral("%1, address %2%3, %4 register%5")
                 .arg(mapStripName(b.slave, b.type), range,
                      reference.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reference))
                 .arg(b.count)
                 .arg(b.count == 1 ? QString() : QStringLiteral("s"));
    lines << QStringLiteral("%1, %2, access %3")
                 .arg(list.cell(PrjCol::MbFormat, b.row),
                      scalingFormula(list.cell(PrjCol::Mul, b.row), list.cell(PrjCol::Div, b.row)),
                      list.cell(PrjCol::Access, b.row));
    if (b.overlap)
        lines << QStringLiteral("Overlaps row %1: %2.%3")
                     .arg(b.overlapRow)
                     .arg(list.cell(PrjCol::DeviceName, b.overlapRow), list.cell(PrjCol::NvName, b.overlapRow));
    if (b.slave == 0)
        lines << QStringLiteral("Slave 0 is not a slave address: Compile Project refuses it");
    return lines.join(QLatin1Char('\n'));
}

void RegisterMapView::updateScrollBars()
{
    const RegisterMapPainter painter(m_map);
    const qint64 width = painter.contentWidth(m_scale);
    // The content width is 64-bit, so the range beyond the viewport is clamped into 0..INT_MAX
    // before it becomes the scroll bar's int maximum.
    horizontalScrollBar()->setRange(0, int(qBound(qint64(0), width - viewport()->width(), qint64(INT_MAX))));
    // A page is the part right of the gutter, which is the part that scrolls.
    horizontalScrollBar()->setPageStep(qMax(1, viewport()->width() - RegisterMapPainter::kGutter));
    verticalScrollBar()->setRange(0, qMax(0, painter.contentHeight() - viewport()->height()));
    verticalScrollBar()->setPageStep(qMax(1, viewport()->height() - RegisterMapPainter::kAxisHeight));
}

void RegisterMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // Colours are taken from the palette at each paint, so a palette change shows at the next
    // repaint.
    RegisterMapPainter(m_map, RegisterMapColours::of(viewport()->palette()))
        .paint(painter, viewport()->rect(), horizontalScrollBar()->value(), verticalScrollBar()->value(), m_scale,
               m_selectedRow);
}

void RegisterMapView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The same fit rule as in rebuild, so a fitted map follows the window width.
    if (m_fitted)
        m_scale = qBound(kAutoMinScale, RegisterMapPainter(m_map).fitScale(viewport()->width()), kMaxScale);
    updateScrollBars();
}

void RegisterMapView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base class untouched.
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const int block = blockAt(event->position().toPoint());
    // A click on empty space keeps the current selection.
    if (block < 0)
        return;
    // Unlike setSelectedRow, a click does not scroll: the block is already in sight.
    m_selectedRow = m_map.blocks.at(block).row;
    viewport()->update();
    emit rowClicked(m_selectedRow);
}

void RegisterMapView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // Zooms about the mouse's x; a purely horizontal delta is consumed without zooming.
        if (delta.y() != 0)
            setScale(delta.y() > 0 ? m_scale * kZoomStep : m_scale / kZoomStep, int(event->position().x()));
        return;
    }
    // With every strip in sight the wheel moves along the addresses.
    if (delta.x() == 0 && (verticalScrollBar()->maximum() == 0 || (event->modifiers() & Qt::ShiftModifier))) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.y());
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool RegisterMapView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Qt delivers every ToolTip event as a QHelpEvent, so the cast holds.
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = blockTip(blockAt(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Returning true keeps the base class from showing a tip of its own.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

RegisterMapPanel::RegisterMapPanel(const Project &project, QWidget *parent)
    : QDockWidget(QStringLiteral("Register map"), parent)
    , m_view(new RegisterMapView(project))
{
    setObjectName(QStringLiteral("registerMapPanel"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    auto *bar = new QHBoxLayout;
    // Captures body and bar by reference, so it is used only while the constructor runs; the
    // buttons appear in the bar in the order made.
    auto button = [&](const QString &text, const char *name, const QString &tip, auto handler) {
        auto *b = new QToolButton(body);
        b->setText(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, handler);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("−"), "zoomOutButton", QStringLiteral("Zoom out (Ctrl+wheel)"),
           [this] { m_view->zoomOut(); });
    button(QStringLiteral("+"), "zoomInButton", QStringLiteral("Zoom in (Ctrl+wheel)"), [this] { m_view->zoomIn(); });
    button(QStringLiteral("Fit"), "fitButton", QStringLiteral("The whole address range in the window"),
           [this] { m_view->fitToWidth(); });
    m_summary = new QLabel(body);
    m_summary->setObjectName(QStringLiteral("registerMapSummary"));
    // Stretch 1 gives the summary all spare width, pushing the export buttons to the right.
    bar->addWidget(m_summary, 1);
    button(QStringLiteral("PNG…"), "exportMapPngButton", QStringLiteral("Save the whole map as a PNG picture"),
           [this] { exportPicture(false); });
    button(QStringLiteral("SVG…"), "exportMapSvgButton", QStringLiteral("Save the whole map as an SVG picture"),
           [this] { exportPicture(true); });
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);
    setWidget(body);
    // The summary changes only on rebuilt, so it stays empty until the first rebuild.
    connect(m_view, &RegisterMapView::rebuilt, this, &RegisterMapPanel::updateSummary);
}

void RegisterMapPanel::updateSummary()
{
    const RegisterMap &map = m_view->map();
    int overlapping = 0;
    for (const MapBlock &b : map.blocks)
        overlapping += b.overlap ? 1 : 0;
    QString text = QStringLiteral("%1 rows in %2 strips").arg(map.blocks.size()).arg(map.strips.size());
    if (overlapping > 0)
        text += QStringLiteral(", <b style=\"color:#c04000\">%1 overlapping</b>").arg(overlapping);
    if (!map.unmappedRows.isEmpty())
        text += QStringLiteral(", %1 without address or register count").arg(map.unmappedRows.size());
    m_summary->setText(text);
}

void RegisterMapPanel::exportPicture(bool svg)
{
    // Without a dialog callback the buttons do nothing.
    if (!askSaveFileName)
        return;
    const QString path =
        askSaveFileName(QStringLiteral("Export register map"),
                        svg ? QStringLiteral("SVG picture (*.svg)") : QStringLiteral("PNG picture (*.png)"),
                        svg ? QStringLiteral("svg") : QStringLiteral("png"));
    if (path.isEmpty())
        return;
    // A name typed with the other picture's extension is that picture; the button chosen only gave
    // the dialog its filter and a name without an extension its extension.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("svg"))
        svg = true;
    else if (extension == QLatin1String("png"))
        svg = false;
    const RegisterMap &map = m_view->map();
    try {
        // The picture is drawn in one go: Cancel is heard before it is written.
        WorkProgress progress(QStringLiteral("Exporting the register map..."), window());
        ProgressSteps steps(&progress, 2);
        steps.reach(0);
        // The picture is drawn from the map alone, not from the view's scale or scroll position.
        const QByteArray bytes = svg ? registerMapSvg(map, 1200, windowTitle()) : registerMapPng(map, 1600);
        steps.reach(1);
        writeExportFile(path, bytes, projectFiles ? projectFiles() : QStringList());
    } catch (const FileError &e) {
        if (showError)
            showError(e.error());
        return;
    } catch (const Cancelled &) {
        if (showStatus)
            showStatus(QStringLiteral("Export cancelled; nothing was written to ") + path);
        return;
    }
    // Reached only when the file was written.
    if (showStatus)
        showStatus(QStringLiteral("Register map saved as %1: %2")
                       .arg(svg ? QStringLiteral("SVG picture") : QStringLiteral("PNG picture"), path));
}
