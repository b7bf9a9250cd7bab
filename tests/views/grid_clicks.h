#pragma once

#include "views/grid_view.h"

#include <QHeaderView>
#include <QTest>

// Mouse work on a grid at the visual rectangles of its cells, in table coordinates.
namespace GridClicks {

inline QPoint centre(GridView *grid, int col, int row)
{
    return grid->cellCentre(col, row);
}

inline void click(GridView *grid, int col, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(grid->viewport(), button, {}, centre(grid, col, row));
}

// As a window system delivers it: press and release, then the double-click event in place of the
// second press, then its release.
inline void doubleClick(GridView *grid, int col, int row)
{
    const QPoint pos = centre(grid, col, row);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, pos);
}

inline void press(GridView *grid, const QPoint &viewportPos, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(grid->viewport(), button, {}, viewportPos);
    QTest::mouseRelease(grid->viewport(), button, {}, viewportPos);
}

// A point below the last row, inside the grid.
inline QPoint belowLastRow(GridView *grid)
{
    const int rows = grid->model()->rowCount();
    const QRect last = grid->visualRect(grid->model()->index(rows - 1, 1));
    return {last.center().x(), last.bottom() + 20};
}

inline void clickHeader(GridView *grid, int col)
{
    QHeaderView *header = grid->horizontalHeader();
    const QPoint pos(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
}

} // namespace GridClicks
