#pragma once

#include <QObject>

class GridView;
class QFrame;
class QPoint;
class QWidget;

// Files dragged onto the window: a project file anywhere, an XIF file onto a Device list row.
// A drag of either is taken in wherever it enters; while it moves, each position is judged: over a
// Device list row an XIF file is welcome and that row is outlined, elsewhere it is refused with a
// status text that says where it can go. What a drop asks for is reported after the drop has
// ended, since opening or importing asks its questions in message boxes.
class FileDrops : public QObject
{
    Q_OBJECT
public:
    FileDrops(QWidget *window, GridView *devices);

    // The Device list row outlined as the one an XIF file would be imported for; 0 when none.
    int highlightedRow() const { return m_highlightedRow; }

signals:
    void projectDropped(const QString &path);
    void xifDropped(const QString &path, int deviceRow);
    void statusWanted(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The Device list row an XIF file at a point would go to (0: none); why not, in refusal.
    int xifRow(bool onDevices, const QPoint &at, QString *refusal) const;
    void highlight(int row);

    GridView *m_devices;
    QFrame *m_outline;
    int m_highlightedRow = 0;
};
