#include "file_drops.h"

#include "views/grid_view.h"

#include <QDropEvent>
#include <QFileInfo>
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
} // namespace

FileDrops::FileDrops(QWidget *window, GridView *devices)
    : QObject(window)
    , m_devices(devices)
{
    window->setAcceptDrops(true);
    devices->viewport()->setAcceptDrops(true);
    window->installEventFilter(this);
    devices->viewport()->installEventFilter(this);
}

bool FileDrops::eventFilter(QObject *watched, QEvent *event)
{
    // Only drag events ask where they are: the filter also sees the events of widgets being
    // destroyed, when the grid is no longer a scroll area to ask for its viewport.
    const auto onDevices = [&] { return watched == m_devices->viewport(); };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (wanted(localFile(drag->mimeData()), onDevices(), drag->position().toPoint())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString path = localFile(drop->mimeData());
        const QPoint at = drop->position().toPoint();
        if (!wanted(path, onDevices(), at)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (hasSuffix(path, "prj"))
            QMetaObject::invokeMethod(
                this, [this, path] { emit projectDropped(path); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(
                this, [this, path, row = m_devices->cellAt(at).y()] { emit xifDropped(path, row); },
                Qt::QueuedConnection);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

bool FileDrops::wanted(const QString &path, bool onDevices, const QPoint &at) const
{
    if (path.isEmpty())
        return false;
    if (hasSuffix(path, "prj"))
        return true;
    return onDevices && hasSuffix(path, "xif") && m_devices->cellAt(at).y() >= 1;
}
