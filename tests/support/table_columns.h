#pragma once

#include "model/project_table.h"

#include <QStringList>

// The data rows' cells of one column, top to bottom.
inline QStringList columnCells(const ProjectTable &table, int column)
{
    QStringList cells;
    for (int r = 1; r < table.rowCount(); ++r)
        cells.append(table.cell(column, r));
    return cells;
}
