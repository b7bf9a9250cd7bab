#pragma once

#include <QWidget>

class GridView;
class ICommandRunner;
class Project;
class QPushButton;
class TableModel;

// The "NV list" tab: the grid of the devices' NVs, where a click on the marker column marks an NV
// "B" for "Accept NV" (the corner marks or unmarks them all), and the "Accept NV" button.
class NvListTab : public QWidget
{
    Q_OBJECT
public:
    NvListTab(Project &project, ICommandRunner &commands, QWidget *parent = nullptr);
    ~NvListTab() override;

    GridView *grid() const { return m_grid; }
    TableModel *model() const { return m_model; }
    void sync();
    // Column widths from the layout (data columns widened by scale); the marker column a row high.
    void layOutColumns(double scale);

    // The commands.
    void markerClicked(int row);
    void acceptNvs();

signals:
    // The corner cell marks the whole list: every row must be shown first.
    void wholeListWanted();

private:
    Project &m_project;
    ICommandRunner &m_commands;
    TableModel *m_model;
    GridView *m_grid;
    QPushButton *m_acceptNvButton;
};
