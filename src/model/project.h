#pragma once

#include "columns.h"
#include "error.h"
#include "project_table.h"
#include "settings.h"

#include <optional>

class IMessageOutlets;

// Row marks of the marker column.
namespace Mark {
inline const QString Uncommissioned = QStringLiteral("U"); // Device list
inline const QString Chosen = QStringLiteral("B");         // NV list
inline const QString Accepted = QStringLiteral("G");       // NV list
inline const QString Remove = QStringLiteral("R");         // Project list
inline const QString Editing = QStringLiteral("E");        // Project list
inline const QString Error = QStringLiteral("!");          // Project list
} // namespace Mark

// The five fields of the "Device Properties" dialog.
struct DeviceFields
{
    QString name;
    QString neuronId;
    QString subnet;
    QString node;
    QString description;
};

enum class DeviceDialogMode { Add, Save };

// The whole state of one project: three tables and two settings groups.
class Project
{
public:
    Project();

    ProjectTable deviceList {DevCol::Count};
    ProjectTable nvList {NvCol::Count};
    ProjectTable projectList {PrjCol::Count};
    ModbusSettings modbusSettings;
    LonSettings lonSettings;

    // Writes the column captions into row 0 of each table.
    void writeHeaders();

    // --- Rules the views apply while drawing ---
    // "Access" is normalised to "W" when the gateway is Master or buffers, else to "WR".
    bool accessMasterMode() const { return modbusSettings.isMaster || lonSettings.buffering; }
    static void normalizeAccess(ProjectTable &table, int row, bool masterOrBuffering);
    // "Registers" follows "MB Format"; for RAW it is ceil(NV Size / 2). Throws ConversionError.
    void deriveRegisters(int row);
    // Both rules on every data row of the NV list and the Project list. A row whose "NV Size" is
    // not a number keeps its "Registers" and the other rows still follow; the error of the first
    // such row is returned (nullopt when every row could be read).
    std::optional<Error> applyRulesToAll();

    // --- Counters of the Project list ---
    int lonVariableCount() const;
    // True sum of "Registers" (throws ConversionError on a non-number). The gateway limit compares this.
    qint64 modbusRegisterCount() const;

    // --- NV selection ---
    // Accept NV: every NV list row marked "B" whose (Device Name, Idx) is not yet in the Project
    // list becomes a Project list row with the default mapping and is marked "G".
    void acceptMarkedNvs();
    // Remove NV: deletes every Project list row marked "R" and frees its NV. currentRow is the
    // Project list's current row; it is kept when still a row of the list.
    void removeMarkedRows(int &currentRow);

    // --- Device list editing ---
    // The dialog's Apply. currentRow is the Device list's current row. Shows an error through
    // outlets and returns false on a missing or duplicate name; returns true when the dialog closes.
    // On success in Add mode the GUI enables "Import XIF" and "Discover".
    bool applyDevice(DeviceDialogMode mode, const DeviceFields &fields, int currentRow, IMessageOutlets &outlets);
    // Delete: removes the device in currentRow with its NV list and Project list rows. Returns the
    // Device list's current row afterwards.
    int deleteDevice(int currentRow);
};
