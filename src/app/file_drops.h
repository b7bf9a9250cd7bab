#pragma once

#include <QObject>

class GridView;
class QPoint;
class QWidget;

// Files dragged onto the window: a project file anywhere, an XIF file onto a Device list row.
// Only such drops are accepted; what they ask for is reported after the drop has ended, since
// opening or importing asks its questions in message boxes.
class FileDrops : public QObject
{
    Q_OBJECT
public:
    FileDrops(QWidget *window, GridView *devices);

signals:
    void projectDropped(const QString &path);
    void xifDropped(const QString &path, int deviceRow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool wanted(const QString &path, bool onDevices, const QPoint &at) const;

    GridView *m_devices;
};
