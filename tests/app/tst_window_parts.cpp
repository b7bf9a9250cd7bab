// Parts of the main window built alone, each over a project of its own with a command runner
// that records what the part asks of the window: the settings panel, the undo history, the notes
// behind the "!" marks and the status line.
#include "app/command_runner.h"
#include "app/error_mark_notes.h"
#include "app/settings_panel.h"
#include "app/status_line.h"
#include "app/window_history.h"
#include "build/problem_list.h"
#include "model/project.h"
#include "support/fake_outlets.h"
#include "support/required_child.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

namespace {
// Runs each command at once and counts what the window would do after it.
class RecordingRunner : public ICommandRunner
{
public:
    void runCommand(const std::function<void()> &command) override
    {
        ++commands;
        command();
    }
    void nameStep(const QString &name) override { stepNames.append(name); }
    void commitStep() override { ++commits; }
    void closeStep() override { }

    int commands = 0;
    int commits = 0;
    QStringList stepNames;
};

// A Project list of `rows` rows of device "Pump", Idx 1..rows.
void fillProjectList(Project &project, int rows)
{
    project.writeHeaders();
    ProjectTable &list = project.projectList;
    list.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        list.setCell(PrjCol::DeviceName, r, QStringLiteral("Pump"));
        list.setCell(PrjCol::Idx, r, QString::number(r));
    }
}
} // namespace

class TstWindowParts : public QObject
{
    Q_OBJECT
private slots:
    void settingsPanelWritesWhatIsTypedAsOneStepEach();
    void settingsPanelShowsTheProjectWithoutChangingIt();
    void settingsPanelModesEnableTheirControlsAndShowTheirColumns();
    void historyMakesNamedStepsAndUndoesThem();
    void historyNamesLinkResultsAfterTheirDevice();
    void errorNotesFollowTheRowsANewMessageMarked();
    void errorNotesListEveryProblemOfARow();
    void statusLineKeepsAFrequentTextForTheNextFlush();
};

void TstWindowParts::settingsPanelWritesWhatIsTypedAsOneStepEach()
{
    Project project;
    RecordingRunner commands;
    SettingsPanel panel(project, commands);
    panel.show();
    auto *address = requiredChild<QLineEdit>(&panel, "slaveAddressEdit");
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("2x7")); // the edit takes digits only
    QCOMPARE(project.modbusSettings.slaveAddress, QStringLiteral("27"));
    QCOMPARE(commands.commits, 2);
    requiredChild<QComboBox>(&panel, "baudRateCombo")->setCurrentIndex(5);
    QCOMPARE(project.modbusSettings.baudRateIndex, 5);
    QCOMPARE(commands.commits, 3);
}

void TstWindowParts::settingsPanelShowsTheProjectWithoutChangingIt()
{
    Project project;
    RecordingRunner commands;
    SettingsPanel panel(project, commands);
    QSignalSpy slaveColumn(&panel, &SettingsPanel::slaveColumnShown);
    project.modbusSettings.slaveAddress = QStringLiteral("17");
    project.modbusSettings.isMaster = true;
    project.lonSettings.domainId = QStringLiteral("A1");
    project.lonSettings.domainLengthIndex = 1;
    panel.showSettings();
    QCOMPARE(requiredChild<QLineEdit>(&panel, "slaveAddressEdit")->text(), QStringLiteral("17"));
    QCOMPARE(requiredChild<QLineEdit>(&panel, "domainIdEdit")->text(), QStringLiteral("A1"));
    QVERIFY(requiredChild<QRadioButton>(&panel, "masterModeRadio")->isChecked());
    QCOMPARE(requiredChild<QComboBox>(&panel, "domainLengthCombo")->currentIndex(), 1);
    // Showing is no change: no step, and the project's values stay as they were.
    QCOMPARE(commands.commits, 0);
    QCOMPARE(project.modbusSettings.slaveAddress, QStringLiteral("17"));
    QVERIFY(project.modbusSettings.isMaster);
    QVERIFY(!slaveColumn.isEmpty());
    QCOMPARE(slaveColumn.last().at(0).toBool(), true);
}

void TstWindowParts::settingsPanelModesEnableTheirControlsAndShowTheirColumns()
{
    Project project;
    RecordingRunner commands;
    SettingsPanel panel(project, commands);
    panel.show();
    QSignalSpy modeChanged(&panel, &SettingsPanel::modeChanged);
    QSignalSpy domainColumn(&panel, &SettingsPanel::domainIdColumnShown);
    auto *master = requiredChild<QRadioButton>(&panel, "masterModeRadio");
    QTest::mouseClick(master, Qt::LeftButton);
    QVERIFY(project.modbusSettings.isMaster);
    QVERIFY(!requiredChild<QLineEdit>(&panel, "slaveAddressEdit")->isEnabled());
    QVERIFY(requiredChild<QLineEdit>(&panel, "pollPeriodEdit")->isEnabled());
    QVERIFY(requiredChild<QComboBox>(&panel, "masterTimeoutCombo")->isEnabled());
    QVERIFY(!modeChanged.isEmpty());

    QTest::mouseClick(requiredChild<QRadioButton>(&panel, "neuronIdRadio"), Qt::LeftButton);
    QVERIFY(project.lonSettings.addressingNeuronId);
    QVERIFY(!requiredChild<QLineEdit>(&panel, "gatewaySubnetEdit")->isEnabled());
    QVERIFY(!domainColumn.isEmpty());
    QCOMPARE(domainColumn.last().at(0).toBool(), true);
}

void TstWindowParts::historyMakesNamedStepsAndUndoesThem()
{
    Project project;
    project.writeHeaders();
    RecordingRunner commands;
    WindowHistory history(project, commands);
    history.projectReplaced();
    QSignalSpy replayed(&history, &WindowHistory::replayed);
    QSignalSpy clean(&history, &WindowHistory::cleanChanged);
    QVERIFY(!history.hasUnsavedChanges());
    QVERIFY(!history.undoAction()->isEnabled());

    project.deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("Pump"));
    QVERIFY(history.hasUnsavedChanges()); // recorded, not yet a step
    history.nameStep(QStringLiteral("Add device Pump"));
    history.commitStep();
    QCOMPARE(history.stack()->count(), 1);
    QCOMPARE(history.undoAction()->text(), QStringLiteral("Undo Add device Pump"));
    QVERIFY(history.undoAction()->isEnabled());
    QVERIFY(!clean.isEmpty());

    // A step without a name is named after what changed; the name given is used once only.
    project.deviceList.setCell(DevCol::Description, 1, QStringLiteral("Cellar"));
    history.commitStep();
    QCOMPARE(history.stack()->count(), 2);
    QVERIFY(history.stack()->undoText() != QStringLiteral("Add device Pump"));

    history.undo();
    history.undo();
    QCOMPARE(project.deviceList.cell(DevCol::DeviceName, 1), QString());
    QCOMPARE(project.deviceList.cell(DevCol::Description, 1), QString());
    QCOMPARE(replayed.count(), 2);
    QVERIFY(!history.hasUnsavedChanges());
    history.redo();
    QCOMPARE(project.deviceList.cell(DevCol::DeviceName, 1), QStringLiteral("Pump"));
    QCOMPARE(history.redoAction()->text(), QStringLiteral("Redo Edit Description of row 1"));
    history.projectSaved();
    QVERIFY(!history.hasUnsavedChanges());
}

void TstWindowParts::historyNamesLinkResultsAfterTheirDevice()
{
    Project project;
    project.writeHeaders();
    project.deviceList.setRowCount(3);
    project.deviceList.setCell(DevCol::DeviceName, 1, QStringLiteral("Pump"));
    project.deviceList.setCell(DevCol::DeviceName, 2, QStringLiteral("Fan"));
    RecordingRunner commands;
    WindowHistory history(project, commands);
    history.projectReplaced();
    history.commitLinkResults(); // nothing written: no step
    QCOMPARE(history.stack()->count(), 0);
    project.deviceList.setCell(DevCol::NeuronId, 2, QStringLiteral("04A1B2C3D4E5"));
    history.commitLinkResults();
    QCOMPARE(history.stack()->count(), 1);
    QCOMPARE(history.stack()->undoText(), QStringLiteral("Link results for Fan"));
}

void TstWindowParts::errorNotesFollowTheRowsANewMessageMarked()
{
    Project project;
    fillProjectList(project, 3);
    ProjectTable &list = project.projectList;
    ErrorMarkNotes notes(project);
    list.setCell(PrjCol::Mark, 1, Mark::Error);
    notes.rememberMarks(); // row 1 was marked before the command
    list.setCell(PrjCol::Mark, 3, Mark::Error);
    notes.noteMessage(QStringLiteral("#E05\r\nRegister intersection"));
    QCOMPARE(notes.toolTip(3), QStringLiteral("#E05\nRegister intersection"));
    QCOMPARE(notes.toolTip(1), QStringLiteral("Marked by a check: Compile Project shows its message"));
    // A second message of the same command does not replace the first on a row it had marked.
    notes.noteMessage(QStringLiteral("#E02\r\nanother"));
    QCOMPARE(notes.toolTip(3), QStringLiteral("#E05\nRegister intersection"));
    // The note moves with its row (device name and Idx), not with the row number.
    QVERIFY(list.moveBlockUp(3, 3));
    QCOMPARE(notes.toolTip(2), QStringLiteral("#E05\nRegister intersection"));
}

void TstWindowParts::errorNotesListEveryProblemOfARow()
{
    Project project;
    fillProjectList(project, 3);
    ErrorMarkNotes notes(project);
    ProblemList problems;
    problems.outcome = ProblemList::Outcome::Problems;
    const auto problem = [](QList<int> rows, const QString &message) {
        Problem p = problemOfText(message);
        for (int r : rows) {
            ErrorRow row;
            row.row = r;
            row.device = QStringLiteral("Pump");
            p.error.rows.append(row);
        }
        return p;
    };
    problems.problems = {problem({1, 2}, QStringLiteral("first")), problem({2, 3}, QStringLiteral("second")),
                         problem({2}, QStringLiteral("second"))};
    notes.noteProblems(problems);
    QCOMPARE(notes.toolTip(1), QStringLiteral("first"));
    QCOMPARE(notes.toolTip(2), QStringLiteral("first\n\nsecond"));
    QCOMPARE(notes.toolTip(3), QStringLiteral("second"));
    // A later list (Compile's, after the message its box showed marked the row) tells that list's
    // problems of the rows it names, not the earlier ones; a row it does not name keeps its note.
    notes.rememberMarks();
    project.projectList.setCell(PrjCol::Mark, 2, Mark::Error);
    notes.noteMessage(QStringLiteral("#E04\r\nboxed"));
    QCOMPARE(notes.toolTip(2), QStringLiteral("#E04\nboxed"));
    ProblemList later;
    later.outcome = ProblemList::Outcome::Problems;
    later.problems = {problem({2}, QStringLiteral("third")), problem({3, 2}, QStringLiteral("fourth"))};
    notes.noteProblems(later);
    QCOMPARE(notes.toolTip(1), QStringLiteral("first"));
    QCOMPARE(notes.toolTip(2), QStringLiteral("third\n\nfourth"));
    QCOMPARE(notes.toolTip(3), QStringLiteral("fourth"));
}

void TstWindowParts::statusLineKeepsAFrequentTextForTheNextFlush()
{
    FakeOutlets boxes;
    QWidget parent;
    StatusLine status(boxes, &parent);
    status.show(QStringLiteral("Ready"));
    QCOMPARE(status.label()->text(), QStringLiteral("Ready"));
    status.showSoon(QStringLiteral("Line 1 of 9"));
    status.showSoon(QStringLiteral("Line 2 of 9"));
    // The outlets hear every text at once; the label waits, but text() tells what is coming.
    QCOMPARE(boxes.statusTexts, (QStringList {"Ready", "Line 1 of 9", "Line 2 of 9"}));
    QCOMPARE(status.label()->text(), QStringLiteral("Ready"));
    QCOMPARE(status.text(), QStringLiteral("Line 2 of 9"));
    status.flush();
    QCOMPARE(status.label()->text(), QStringLiteral("Line 2 of 9"));
    // A text shown at once replaces the waiting one; a later flush does not bring it back.
    status.showSoon(QStringLiteral("Line 3 of 9"));
    status.show(QStringLiteral("Download complete"));
    status.flush();
    QCOMPARE(status.label()->text(), QStringLiteral("Download complete"));
}

QTEST_MAIN(TstWindowParts)
#include "tst_window_parts.moc"
