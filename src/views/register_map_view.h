#pragma once

#include "export/register_map.h"

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QTimer>

#include <functional>

class Project;
class QLabel;
class QToolButton;

// The register map of the Project list: a strip per slave and register type, a block per row. Draws
// only what shows, so it scrolls as smoothly through 65535 rows as through 20. Hover tells a block's
// row, click selects it, Ctrl+wheel (or the panel's buttons) zooms about the mouse.
class RegisterMapView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit RegisterMapView(const Project &project, QWidget *parent = nullptr);

    // Reads the Project list again (at once); edits call scheduleRebuild(), which coalesces them.
    void rebuild();
    void scheduleRebuild();
    const RegisterMap &map() const { return m_map; }

    // Pixels per register; the range is clamped to what makes sense for the map.
    double scale() const { return m_scale; }
    void setScale(double scale, int anchorX = -1);
    void zoomIn();
    void zoomOut();
    void fitToWidth();

    // Outlines a row's block and scrolls it into view; 0 outlines nothing.
    void setSelectedRow(int row);
    int selectedRow() const { return m_selectedRow; }

    // The block under a viewport point, -1 when none; and a block's tip text.
    int blockAt(const QPoint &viewportPos) const;
    QString blockTip(int block) const;
    // The centre of a row's block in viewport coordinates (tests, the pointer), or (-1, -1).
    QPoint blockCentre(int row) const;

signals:
    void rowClicked(int row);
    // The map was read again from the Project list.
    void rebuilt();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void updateScrollBars();
    int blockOfRow(int row) const;

    const Project &m_project;
    RegisterMap m_map;
    QTimer m_rebuildTimer;
    double m_scale = 16.0;
    bool m_fitted = false; // the scale follows the width until the user zooms
    int m_selectedRow = 0;
    QList<int> m_blockOfRow; // row -> block index, -1 for none
};

// "Register map": the map with zoom buttons, its counts, and export of the picture as PNG or SVG.
class RegisterMapPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit RegisterMapPanel(const Project &project, QWidget *parent = nullptr);

    RegisterMapView *view() const { return m_view; }
    // Asks where to write a picture: (title, filter, default suffix) -> path, empty for cancel.
    std::function<QString(const QString &, const QString &, const QString &)> askSaveFileName;
    // Reports a written picture or a failure (status text, error box).
    std::function<void(const QString &)> showStatus;
    std::function<void(const Error &)> showError;
    // The open project's own files, which a picture may not overwrite.
    std::function<QStringList()> projectFiles;

    void exportPicture(bool svg);

private:
    void updateSummary();

    RegisterMapView *m_view;
    QLabel *m_summary;
};
