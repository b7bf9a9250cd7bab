#pragma once

#include <QWidget>

#include <memory>

class DevicePropertiesDialog;
class FilePlaces;
class GridView;
class ICommandRunner;
class IMessageOutlets;
class Project;
class QHBoxLayout;
class QPushButton;
class TableModel;

// The "Device list" tab: the grid of devices with "Add", "Delete" and "Import XIF", the
// "Device Properties" dialog that adds a device or edits the one double-clicked, and room for the
// settings panel beside the grid and for the link's buttons beside its own.
class DeviceListTab : public QWidget
{
    Q_OBJECT
public:
    DeviceListTab(Project &project, IMessageOutlets &outlets, FilePlaces &files, ICommandRunner &commands,
                  QWidget *parent = nullptr);
    ~DeviceListTab() override;

    // The settings panel stands left of the grid; more buttons follow the tab's own.
    void placeBeside(QWidget *settingsPanel, const QList<QPushButton *> &buttons);

    GridView *grid() const { return m_grid; }
    TableModel *model() const { return m_model; }
    DevicePropertiesDialog *propertiesDialog() const { return m_dialog.get(); }
    int currentRow() const;
    // The views show the table as it is now.
    void sync();
    // Column widths from the layout (data columns widened by scale); "Domain ID" hidden.
    void layOutColumns(double scale);
    void showDomainIdColumn(bool shown);

    // The commands.
    void addDevice();
    // A double click on a data row: the dialog in mode Save with the row's values.
    void editDevice(int row);
    void deleteDevice();
    void importXif();
    // An XIF file dropped on Device list row `row`: imported for it, with Import XIF's checks.
    void importDroppedXif(const QString &path, int row);

signals:
    // A device was added: there is a device to import for and to discover.
    void deviceAdded();
    // The current row changed; a left press on a data row (the current row after the press).
    void currentDeviceChanged(int row);
    void devicePressed(int row);
    // Project list rows are about to go (a device deleted): an edit there ends first.
    void removingRows();
    // Apply renamed or added a device: the other lists' views follow.
    void tablesChanged();

private:
    Project &m_project;
    IMessageOutlets &m_outlets;
    FilePlaces &m_files;
    ICommandRunner &m_commands;
    TableModel *m_model;
    GridView *m_grid;
    QPushButton *m_addButton;
    QPushButton *m_deleteButton;
    QPushButton *m_importXifButton;
    QHBoxLayout *m_layout;
    QHBoxLayout *m_buttons;
    std::unique_ptr<DevicePropertiesDialog> m_dialog;
};
