#include "project_history.h"

#include "model/columns.h"

#include <QUndoStack>

namespace {
// The step count kept: with the largest steps (every address of 65,535 rows) 100 steps hold a few
// hundred megabytes at most.
constexpr int kUndoLimit = 100;

const char *const kTableNames[] = {"Device list", "NV list", "Project list"};

QList<ColumnInfo> columnsOf(int table)
{
    switch (table) {
    case 0:
        return deviceListColumns();
    case 1:
        return nvListColumns();
    default:
        return projectListColumns();
    }
}

// The settings fields by name, for step names; the first six are texts typed into an edit.
QList<std::pair<QString, bool>> settingsDifferences(const ChangeList &c)
{
    const ModbusSettings &om = c.oldModbus(), &nm = c.newModbus();
    const LonSettings &ol = c.oldLon(), &nl = c.newLon();
    return {
        {QStringLiteral("Slave address"), om.slaveAddress != nm.slaveAddress},
        {QStringLiteral("Poll Period when Master"), om.pollPeriod != nm.pollPeriod},
        {QStringLiteral("Subnet"), ol.gatewaySubnet != nl.gatewaySubnet},
        {QStringLiteral("Node"), ol.gatewayNode != nl.gatewayNode},
        {QStringLiteral("Domain ID"), ol.domainId != nl.domainId},
        {QStringLiteral("LON Poll Period"), ol.lonPollPeriod != nl.lonPollPeriod},
        {QStringLiteral("Baud Rate"), om.baudRateIndex != nm.baudRateIndex},
        {QStringLiteral("Timeout when Master"), om.masterTimeoutIndex != nm.masterTimeoutIndex},
        {QStringLiteral("ModBus mode"), om.isMaster != nm.isMaster},
        {QStringLiteral("High reg first"), om.highRegFirst != nm.highRegFirst},
        {QStringLiteral("Domain length"), ol.domainLengthIndex != nl.domainLengthIndex},
        {QStringLiteral("Addressing"), ol.addressingNeuronId != nl.addressingNeuronId},
        {QStringLiteral("Buffering"), ol.buffering != nl.buffering},
    };
}

// The one settings field a list changed (and nothing else), as its index above; -1 when none.
int onlySettingsField(const ChangeList &c)
{
    if (!c.hasSettingsChange())
        return -1;
    for (int t = 0; t < ChangeList::kTables; ++t)
        if (!c.entries(t).empty())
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
    Step(ProjectHistory &history, ChangeList &&changes, const QString &name, int mergeId)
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
    int id() const override { return m_closed ? NoMerge : m_mergeId; }
    bool mergeWith(const QUndoCommand *other) override
    {
        if (m_closed)
            return false;
        auto *later = const_cast<Step *>(static_cast<const Step *>(other));
        m_changes.append(std::move(later->m_changes));
        // Typing taken back by hand (a cell's editor cancelled, a field's own undo) is no step: the
        // stack drops it, and returns to the saved state where the typing began there.
        setObsolete(m_changes.leavesUnchanged());
        return true;
    }
    void close() { m_closed = true; }

private:
    ProjectHistory &m_history;
    ChangeList m_changes;
    int m_mergeId;
    bool m_done = false;
    bool m_closed = false; // takes no later changes
};

ProjectHistory::ProjectHistory(Project &project, QObject *parent)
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
    if (!m_recorder.hasPending())
        return false;
    ChangeList changes = m_recorder.take();
    const QString text = name.isEmpty() ? describe(changes) : name;
    // Typing into one settings field or one cell is one step, however often the text was taken.
    if (const int field = onlySettingsField(changes); mergeId == NoMerge && field >= 0 && field < 6)
        mergeId = SettingsField + field;
    int table = -1, col = -1, row = -1;
    changes.singleCell(table, col, row);
    if (mergeId == NoMerge && table >= 0 && col > 0)
        mergeId = CellEdit | table << 28 | ((row << 5 | col) & 0x0FFFFFFF);
    m_stack->push(new Step(*this, std::move(changes), text, mergeId));
    return true;
}

void ProjectHistory::closeStep()
{
    if (m_stack->index() > 0)
        static_cast<Step *>(const_cast<QUndoCommand *>(m_stack->command(m_stack->index() - 1)))->close();
}

void ProjectHistory::markChanged()
{
    m_stack->resetClean();
}

void ProjectHistory::undo()
{
    m_stack->undo();
    // Typing after an undo is a step of its own, never part of the step now on top.
    closeStep();
}

void ProjectHistory::redo()
{
    m_stack->redo();
    closeStep();
}

void ProjectHistory::clear()
{
    m_recorder.discard();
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

void ProjectHistory::replay(const ChangeList &changes, bool undo)
{
    if (undo)
        m_recorder.undo(changes);
    else
        m_recorder.redo(changes);
    // Undone, the block is back where its first move took it from; redone, where its last move put it.
    m_movedRows = {-1, -1};
    const std::vector<ChangeList::Entry> &list = changes.entries(2);
    for (const ChangeList::Entry &e : list) {
        if (e.kind != ChangeList::Kind::BlockMoved)
            continue;
        if (undo) {
            m_movedRows = {e.top, e.bottom};
            break;
        }
        const int by = e.up ? -1 : 1;
        m_movedRows = {e.top + by, e.bottom + by};
    }
    if (replayed)
        replayed();
}

QString ProjectHistory::describe(const ChangeList &changes)
{
    int table = -1, col = -1, row = -1;
    changes.singleCell(table, col, row);
    if (table >= 0) {
        if (col == 0)
            return QStringLiteral("Mark row %1 of the %2").arg(row).arg(QLatin1String(kTableNames[table]));
        return QStringLiteral("Edit %1 of row %2").arg(columnsOf(table).at(col).caption).arg(row);
    }
    if (const int field = onlySettingsField(changes); field >= 0)
        return QStringLiteral("Change %1").arg(settingsDifferences(changes).at(field).first);
    if (changes.hasSettingsChange())
        return QStringLiteral("Change settings");
    return QStringLiteral("Change the project");
}
