#include "file_drops.h"

#include "model/columns.h"
#include "model/project_table.h"
#include "views/grid_view.h"
#include "views/table_model.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QMimeData>

namespace {
QString localFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    return data->urls().first().toLocalFile();
}

bool hasSuffix(const QString &path, const char *suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

enum class Dragged { Other, Project, Xif };

Dragged draggedKind(const QMimeData *data)
{
    const QString path = localFile(data);
    if (path.isEmpty())
        return Dragged::Other;
    if (hasSuffix(path, "prj"))
        return Dragged::Project;
    return hasSuffix(path, "xif") ? Dragged::Xif : Dragged::Other;
}
} // namespace

FileDrops::FileDrops(QWidget *window, GridView *devices)
    : QObject(window)
    , m_devices(devices)
    , m_outline(new QFrame(devices->viewport()))
{
    window->setAcceptDrops(true);
    devices->viewport()->setAcceptDrops(true);
    window->installEventFilter(this);
    devices->viewport()->installEventFilter(this);
    // The row a drop would import into, outlined in the palette's highlight colour; the frame lets
    // the drag events through to the grid under it.
    m_outline->setObjectName(QStringLiteral("dropRowOutline"));
    m_outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_outline->setFrameShape(QFrame::Box);
    m_outline->setLineWidth(2);
    m_outline->setForegroundRole(QPalette::Highlight);
    m_outline->hide();
}

bool FileDrops::eventFilter(QObject *watched, QEvent *event)
{
    // Only drag events ask where they are: the filter also sees the events of widgets being
    // destroyed, when the grid is no longer a scroll area to ask for its viewport.
    const auto onDevices = [&] { return watched == m_devices->viewport(); };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const Dragged kind = draggedKind(drag->mimeData());
        QString refusal;
        int row = 0;
        bool welcome = kind == Dragged::Project;
        if (kind == Dragged::Xif) {
            row = xifRow(onDevices(), drag->position().toPoint(), &refusal);
            welcome = row > 0;
        } else if (kind == Dragged::Other && event->type() == QEvent::DragEnter) {
            refusal = QStringLiteral("Only a project (.prj) or an XIF file (.xif) can be dropped here");
        }
        highlight(row);
        if (!refusal.isEmpty())
            emit statusWanted(refusal);
        else if (row > 0)
            emit statusWanted(QStringLiteral("Drop to import the XIF file for %1")
                                  .arg(m_devices->tableModel()->table().cell(DevCol::DeviceName, row)));
        // A project or XIF file is taken in wherever it enters: without that Qt sends no moves,
        // and an XIF file entering the grid through its empty part would never reach a row. Each
        // move after it is judged where it is.
        if (welcome || (event->type() == QEvent::DragEnter && kind != Dragged::Other)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        highlight(0);
        return QObject::eventFilter(watched, event);
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString path = localFile(drop->mimeData());
        const Dragged kind = draggedKind(drop->mimeData());
        const QPoint at = drop->position().toPoint();
        QString refusal;
        const int row = kind == Dragged::Xif ? xifRow(onDevices(), at, &refusal) : 0;
        highlight(0);
        if (kind == Dragged::Other || (kind == Dragged::Xif && row <= 0)) {
            if (!refusal.isEmpty())
                emit statusWanted(refusal);
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (kind == Dragged::Project)
            QMetaObject::invokeMethod(
                this, [this, path] { emit projectDropped(path); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(
                this, [this, path, row] { emit xifDropped(path, row); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

int FileDrops::xifRow(bool onDevices, const QPoint &at, QString *refusal) const
{
    const int row = onDevices ? m_devices->cellAt(at).y() : -1;
    if (row >= 1)
        return row;
    *refusal = onDevices ? QStringLiteral("Drop the XIF file on a device's row to import it for that device")
                         : QStringLiteral("An XIF file is dropped on a device's row in the Device list");
    return 0;
}

void FileDrops::highlight(int row)
{
    if (row == m_highlightedRow)
        return;
    m_highlightedRow = row;
    if (row <= 0) {
        m_outline->hide();
        return;
    }
    const int y = m_devices->rowViewportPosition(row - 1);
    m_outline->setGeometry(0, y, m_devices->viewport()->width(), m_devices->rowHeight(row - 1));
    m_outline->show();
    m_outline->raise();
}
