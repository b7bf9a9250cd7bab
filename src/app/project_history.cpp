#include "project_history.h"

#include "model/columns.h"

#include <QUndoStack>

namespace {
// The step count kept: with the largest steps (every address of 65,535 rows) 100 steps hold a few
// hundred megabytes at most.
constexpr int kUndoLimit = 100;

const char *const kTableNames[] = {"Device list", "NV list", "Project list"};

QList<TColumnInfo> columnsOf(int table)
{
    switch (table) {
    case 0:
        return DeviceListColumns();
    case 1:
        return NvListColumns();
    default:
        return ProjectListColumns();
    }
}

// The settings fields by name, for step names; the first six are texts typed into an edit.
QList<std::pair<QString, bool>> settingsDifferences(const TChangeList &c)
{
    const TModbusSettings &om = c.OldModbus(), &nm = c.NewModbus();
    const TLonSettings &ol = c.OldLon(), &nl = c.NewLon();
    return {
        {QStringLiteral("Slave address"), om.SlaveAddress != nm.SlaveAddress},
        {QStringLiteral("Poll Period when Master"), om.PollPeriod != nm.PollPeriod},
        {QStringLiteral("Subnet"), ol.GatewaySubnet != nl.GatewaySubnet},
        {QStringLiteral("Node"), ol.GatewayNode != nl.GatewayNode},
        {QStringLiteral("Domain ID"), ol.DomainId != nl.DomainId},
        {QStringLiteral("LON Poll Period"), ol.LonPollPeriod != nl.LonPollPeriod},
        {QStringLiteral("Baud Rate"), om.BaudRateIndex != nm.BaudRateIndex},
        {QStringLiteral("Timeout when Master"), om.MasterTimeoutIndex != nm.MasterTimeoutIndex},
        {QStringLiteral("ModBus mode"), om.IsMaster != nm.IsMaster},
        {QStringLiteral("High reg first"), om.HighRegFirst != nm.HighRegFirst},
        {QStringLiteral("Domain length"), ol.DomainLengthIndex != nl.DomainLengthIndex},
        {QStringLiteral("Addressing"), ol.AddressingNeuronId != nl.AddressingNeuronId},
        {QStringLiteral("Buffering"), ol.Buffering != nl.Buffering},
    };
}

// The one settings field a list changed (and nothing else), as its index above; -1 when none.
int onlySettingsField(const TChangeList &c)
{
    if (!c.HasSettingsChange())
        return -1;
    for (int t = 0; t < TChangeList::kTables; ++t)
        if (!c.Entries(t).empty())
            return -1;
    const auto fields = settingsDifferences(c);
    int found = -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (!fields.at(i).second)
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}
} // namespace

class ProjectHistory::Step : public QUndoCommand
{
public:
    Step(ProjectHistory &history, TChangeList &&changes, const QString &name, int mergeId)
        : QUndoCommand(name)
        , m_history(history)
        , m_changes(std::move(changes))
        , m_mergeId(mergeId)
    { }

    // The step is pushed after its changes were made: the first redo has nothing to do.
    void redo() override
    {
        if (m_done)
            m_history.replay(m_changes, false);
        m_done = true;
    }
    void undo() override { m_history.replay(m_changes, true); }
    int id() const override { return m_mergeId; }
    bool mergeWith(const QUndoCommand *other) override
    {
        auto *later = const_cast<Step *>(static_cast<const Step *>(other));
        m_changes.Append(std::move(later->m_changes));
        return true;
    }

private:
    ProjectHistory &m_history;
    TChangeList m_changes;
    int m_mergeId;
    bool m_done = false;
};

ProjectHistory::ProjectHistory(TProject &project, QObject *parent)
    : QObject(parent)
    , m_project(project)
    , m_recorder(project)
    , m_stack(new QUndoStack(this))
{
    m_stack->setUndoLimit(kUndoLimit);
    connect(m_stack, &QUndoStack::cleanChanged, this, &ProjectHistory::cleanChanged);
}

ProjectHistory::~ProjectHistory()
{
    // The steps refer to the history; they go first.
    delete m_stack;
}

bool ProjectHistory::commit(const QString &name, int mergeId)
{
    // The replies of one link operation are one step; a command in between starts another.
    if (mergeId == LinkResults)
        mergeId = LinkResults | (m_commands & 0x0FFFFFFF);
    else
        ++m_commands;
    if (!m_recorder.HasPending())
        return false;
    TChangeList changes = m_recorder.Take();
    const QString text = name.isEmpty() ? describe(changes) : name;
    // Typing into one settings field or one cell is one step, however often the text was taken.
    if (const int field = onlySettingsField(changes); mergeId == NoMerge && field >= 0 && field < 6)
        mergeId = SettingsField + field;
    int table = -1, col = -1, row = -1;
    changes.SingleCell(table, col, row);
    if (mergeId == NoMerge && table >= 0 && col > 0)
        mergeId = CellEdit | table << 28 | ((row << 5 | col) & 0x0FFFFFFF);
    m_stack->push(new Step(*this, std::move(changes), text, mergeId));
    return true;
}

void ProjectHistory::undo()
{
    m_stack->undo();
}

void ProjectHistory::redo()
{
    m_stack->redo();
}

void ProjectHistory::clear()
{
    m_recorder.Discard();
    m_stack->clear();
    m_stack->setClean();
}

void ProjectHistory::setClean()
{
    m_stack->setClean();
}

bool ProjectHistory::isClean() const
{
    return m_stack->isClean();
}

void ProjectHistory::replay(const TChangeList &changes, bool undo)
{
    if (undo)
        m_recorder.Undo(changes);
    else
        m_recorder.Redo(changes);
    if (replayed)
        replayed();
}

QString ProjectHistory::describe(const TChangeList &changes)
{
    int table = -1, col = -1, row = -1;
    changes.SingleCell(table, col, row);
    if (table >= 0) {
        if (col == 0)
            return QStringLiteral("Mark row %1 of the %2").arg(row).arg(QLatin1String(kTableNames[table]));
        return QStringLiteral("Edit %1 of row %2").arg(columnsOf(table).at(col).caption).arg(row);
    }
    if (const int field = onlySettingsField(changes); field >= 0)
        return QStringLiteral("Change %1").arg(settingsDifferences(changes).at(field).first);
    if (changes.HasSettingsChange())
        return QStringLiteral("Change settings");
    return QStringLiteral("Change the project");
}
