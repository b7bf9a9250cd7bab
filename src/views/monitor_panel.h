#pragma once

#include "link/point_poll.h"

#include <QAbstractTableModel>
#include <QDockWidget>

#include <functional>

class Project;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

// The monitor's readings as a table, one line per row watched: the model reads the list the
// monitor keeps (it holds no copy) and is told when a cycle changed it.
class MonitorModel : public QAbstractTableModel
{
public:
    enum Column { Row, Device, Nv, Place, Registers, ModbusValue, NvValue, EngineeringValue, Age, LastError, Count };

    MonitorModel(const Project &project, QObject *parent = nullptr);

    // The readings shown (nullptr: none); the list must stay alive while it is shown.
    void setReadings(const QList<PointReading> *readings);
    // The list's values changed (a cycle ended, a write read back); its rows are the same.
    void valuesChanged();
    // Time went by: the ages grow.
    void agesChanged();
    // The clock the readings' times are on; the age is counted on it.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

    // The reading of a line, or nullptr.
    const PointReading *reading(int line) const;
    // The line of a Project list row, or -1.
    int lineOf(int projectRow) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // How old a reading is, as the Age column shows it ("0.4 s", "12 s", "3 min"), empty when never read.
    static QString ageText(qint64 ageMs);

private:
    const Project &m_project;
    const QList<PointReading> *m_readings = nullptr;
    std::function<qint64()> m_now;
};

// Which Project list rows the monitor watches.
enum class MonitorRows { All, Selected, Found };

// "Monitor": Start/Stop, the poll period, the rows watched, the readings, and the value to write
// into the chosen row. The panel shows and asks; whoever runs the monitor answers its signals.
class MonitorPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit MonitorPanel(const Project &project, QWidget *parent = nullptr);

    MonitorModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }

    int periodMs() const;
    MonitorRows rowsChoice() const;
    // Start turns into Stop while the monitor runs; the choices of what to watch wait meanwhile.
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // One line over the table: what the monitor is doing, or why it is not.
    void setMessage(const QString &text);
    QString message() const;
    // The Project list row of the line chosen in the table, 0 when none.
    int chosenRow() const;
    // A row can be written (a HOLDING register with W access, read by the monitor): the value box
    // and Write follow the chosen line.
    std::function<bool(int row)> isWritable;
    void followChosenRow();

signals:
    void startWanted();
    void stopWanted();
    // The value typed for the chosen row.
    void writeWanted(int row, const QString &value);
    // A line was activated (double click, Enter): its row in the Project list.
    void rowActivated(int row);

private:
    MonitorModel *m_model;
    QPushButton *m_startButton;
    QSpinBox *m_period;
    QComboBox *m_rows;
    QLabel *m_message;
    QTableView *m_view;
    QLineEdit *m_value;
    QPushButton *m_writeButton;
    bool m_running = false;
};
