/*
 * Shows the monitor's readings as a table, together with the controls around it. MonitorModel
 * points at a PointReading list that lives elsewhere, and it uses the project to look up device
 * and NV names by row. Whoever owns the list calls setReadings when the list itself is replaced,
 * valuesChanged after a cycle or a write, and agesChanged as time passes. MonitorPanel builds the
 * dock and turns button and Enter presses into signals. It enables the write box only while
 * running, and only for a row that isWritable accepts.
 */
#include "monitor_panel.h"

#include "model/columns.h"
#include "model/project.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QString registersText(const QList<quint16> &registers)
{
    // Each register is written as four uppercase hex digits with leading zeros, so 26 and 255
    // become "001A 00FF".
    QStringList words;
    for (const quint16 r : registers)
        words << QStringLiteral("%1").arg(r, 4, 16, QLatin1Char('0')).toUpper();
    return words.join(QLatin1Char(' '));
}
} // namespace

MonitorModel::MonitorModel(const Project &project, QObject *parent)
    : QAbstractTableModel(parent)
    , m_project(project)
{ }

void MonitorModel::setReadings(const QList<PointReading> *readings)
{
    // The new list may have another number of lines, so views drop their rows and selection here.
    beginResetModel();
    m_readings = readings;
    endResetModel();
}

void MonitorModel::valuesChanged()
{
    // The lines stay the same, so one dataChanged over every cell is enough and the selection
    // survives. An empty table is skipped because index(-1, ...) is invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, Count - 1));
}

void MonitorModel::agesChanged()
{
    // Only the Age column changes as time passes.
    if (rowCount() > 0)
        emit dataChanged(index(0, Age), index(rowCount() - 1, Age));
}

const PointReading *MonitorModel::reading(int line) const
{
    // Gives nullptr when there is no list or the line is out of range. This includes -1, the row
    // of an invalid current index.
    return m_readings && line >= 0 && line < m_readings->size() ? &m_readings->at(line) : nullptr;
}

int MonitorModel::lineOf(int projectRow) const
{
    // A linear search; the first line watching that project row wins.
    for (int line = 0; m_readings && line < m_readings->size(); ++line)
        if (m_readings->at(line).row == projectRow)
            return line;
    return -1;
}

int MonitorModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children, and without a list there are no lines.
    return parent.isValid() || !m_readings ? 0 : int(m_readings->size());
}

int MonitorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count;
}

QVariant MonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The section is checked before captions is indexed; the captions follow the Column enum's
    // order.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Count)
        return {};
    static const char *const captions[] = {"Row",      "Device",   "NV",         "Register", "Registers (hex)",
                                           "MB value", "NV value", "Eng. value", "Age",      "Last error"};
    return QString::fromLatin1(captions[section]);
}

QString MonitorModel::ageText(qint64 ageMs)
{
    if (ageMs < 0)
        return {};
    // Examples: 4321 ms gives "4.3 s", 45000 gives "45 s", and 125000 gives "2 min" because
    // integer division truncates. A negative age gives an empty text.
    if (ageMs < 10'000)
        return QStringLiteral("%1 s").arg(double(ageMs) / 1000.0, 0, 'f', 1);
    if (ageMs < 120'000)
        return QStringLiteral("%1 s").arg(ageMs / 1000);
    return QStringLiteral("%1 min").arg(ageMs / 60'000);
}

QVariant MonitorModel::data(const QModelIndex &index, int role) const
{
    const PointReading *r = index.isValid() ? reading(index.row()) : nullptr;
    if (!r)
        return {};
    // Alignment is answered for every column before the display check; the numeric columns are
    // right-aligned.
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case Row:
        case ModbusValue:
        case NvValue:
        case EngineeringValue:
        case Age:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    // Red is used only when the reading holds an error text.
    if (role == Qt::ForegroundRole && index.column() == LastError && !r->error.isEmpty())
        return QColor(190, 30, 30);
    // The tooltip repeats the display text, so a cut-off cell can still be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // A negative readAtMs means the row was never read, so the value columns stay empty.
    const bool read = r->readAtMs >= 0;
    switch (index.column()) {
    case Row:
        return r->row;
    case Device:
        return m_project.projectList.cell(PrjCol::DeviceName, r->row);
    case Nv:
        return m_project.projectList.cell(PrjCol::NvName, r->row);
    case Place:
        // A row with a problem has no place to show; its problem appears under Last error instead.
        if (!r->problem.isEmpty())
            return QString();
        return QStringLiteral("%1 %2")
            .arg(r->place.holding ? QStringLiteral("HOLDING") : QStringLiteral("INPUT"))
            .arg(r->place.address);
    case Registers:
        return read ? registersText(r->value.registers) : QString();
    case ModbusValue:
        return read ? r->value.modbusValue : QString();
    case NvValue:
        return read ? r->value.nvValue : QString();
    case EngineeringValue:
        return read ? r->value.engineeringValue : QString();
    case Age:
        // The age needs both a read and a clock. The clock's current time minus readAtMs gives the
        // milliseconds passed.
        return read && m_now ? ageText(m_now() - r->readAtMs) : QString();
    case LastError:
        // A problem is shown in place of the read error.
        return r->problem.isEmpty() ? r->error : r->problem;
    default:
        return {};
    }
}

MonitorPanel::MonitorPanel(const Project &project, QWidget *parent)
    : QDockWidget(QStringLiteral("Monitor"), parent)
    , m_model(new MonitorModel(project, this))
{
    setObjectName(QStringLiteral("monitorPanel"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);

    auto *controls = new QHBoxLayout;
    m_startButton = new QPushButton(QStringLiteral("Start"), body);
    m_startButton->setObjectName(QStringLiteral("monitorStartButton"));
    m_startButton->setToolTip(QStringLiteral("Read the rows from the gateway's Modbus side, again and again"));
    controls->addWidget(m_startButton);
    auto *periodLabel = new QLabel(QStringLiteral("Every"), body);
    controls->addWidget(periodLabel);
    m_period = new QSpinBox(body);
    m_period->setObjectName(QStringLiteral("monitorPeriod"));
    m_period->setRange(100, 60'000);
    m_period->setSingleStep(100);
    m_period->setValue(1000);
    m_period->setSuffix(QStringLiteral(" ms"));
    m_period->setToolTip(QStringLiteral("Time from the start of one poll cycle to the start of the next"));
    periodLabel->setBuddy(m_period);
    controls->addWidget(m_period);
    auto *rowsLabel = new QLabel(QStringLiteral("Rows:"), body);
    controls->addWidget(rowsLabel);
    m_rows = new QComboBox(body);
    m_rows->setObjectName(QStringLiteral("monitorRows"));
    // Each item holds its MonitorRows value as an int, and rowsChoice casts it back.
    m_rows->addItem(QStringLiteral("All"), int(MonitorRows::All));
    m_rows->addItem(QStringLiteral("Selected in the Project list"), int(MonitorRows::Selected));
    m_rows->addItem(QStringLiteral("Shown by Find"), int(MonitorRows::Found));
    rowsLabel->setBuddy(m_rows);
    controls->addWidget(m_rows);
    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("monitorMessage"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controls->addWidget(m_message, 1);
    layout->addLayout(controls);

    m_view = new QTableView(body);
    m_view->setObjectName(QStringLiteral("monitorList"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    const QFontMetrics metrics = m_view->fontMetrics();
    // Widths are counted in '0' digits for the first nine columns, plus 12 px of padding. For
    // example, with a 7 px digit the Device column is 14 * 7 + 12 = 110 px. Last error stretches
    // over the rest.
    const int widths[] = {5, 14, 16, 13, 20, 11, 11, 11, 7};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_view->setColumnWidth(column, metrics.horizontalAdvance(QLatin1Char('0')) * widths[column] + 12);
    layout->addWidget(m_view, 1);

    auto *writeRow = new QHBoxLayout;
    auto *valueLabel = new QLabel(QStringLiteral("NV value to write:"), body);
    writeRow->addWidget(valueLabel);
    m_value = new QLineEdit(body);
    m_value->setObjectName(QStringLiteral("monitorValue"));
    m_value->setToolTip(QStringLiteral("The NV's value as the NV value column shows it (RAW: its bytes in hex)"));
    valueLabel->setBuddy(m_value);
    writeRow->addWidget(m_value, 1);
    m_writeButton = new QPushButton(QStringLiteral("Write"), body);
    m_writeButton->setObjectName(QStringLiteral("monitorWriteButton"));
    m_writeButton->setToolTip(QStringLiteral("Write the value into the chosen row's holding registers, then read it "
                                             "back"));
    writeRow->addWidget(m_writeButton);
    layout->addLayout(writeRow);
    setWidget(body);

    // One button does both jobs; the panel changes no state itself and waits for the owner to call
    // setRunning.
    connect(m_startButton, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit stopWanted();
        else
            emit startWanted();
    });
    // Both the button and Enter go through this check, so a write is asked only when
    // followChosenRow has allowed it.
    auto write = [this] {
        if (m_writeButton->isEnabled())
            emit writeWanted(chosenRow(), m_value->text().trimmed());
    };
    connect(m_writeButton, &QPushButton::clicked, this, write);
    connect(m_value, &QLineEdit::returnPressed, this, write);
    // A new current line or a reset list can change the chosen row, so writability is worked out
    // again.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { followChosenRow(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { followChosenRow(); });
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (const PointReading *r = m_model->reading(index.row()))
            emit rowActivated(r->row);
    });
    // Starts stopped: the button says Start and the write box is disabled.
    setRunning(false);
}

int MonitorPanel::periodMs() const
{
    return m_period->value();
}

MonitorRows MonitorPanel::rowsChoice() const
{
    return MonitorRows(m_rows->currentData().toInt());
}

void MonitorPanel::setRunning(bool running)
{
    m_running = running;
    m_startButton->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    // The period and the row choice are locked while the monitor runs.
    m_period->setEnabled(!running);
    m_rows->setEnabled(!running);
    followChosenRow();
}

void MonitorPanel::setMessage(const QString &text)
{
    m_message->setText(text);
}

QString MonitorPanel::message() const
{
    return m_message->text();
}

int MonitorPanel::chosenRow() const
{
    const PointReading *r = m_model->reading(m_view->currentIndex().row());
    // 0 stands for no chosen line; followChosenRow treats it as not writable.
    return r ? r->row : 0;
}

void MonitorPanel::followChosenRow()
{
    const int row = chosenRow();
    // isWritable may be unset, so it is tested before it is called.
    const bool writable = m_running && row > 0 && isWritable && isWritable(row);
    m_value->setEnabled(writable);
    m_writeButton->setEnabled(writable);
}
