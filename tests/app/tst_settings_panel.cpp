// The "ModBus settings" and "LON settings" panel of the main window: key filters, the domain
// length rule, enablement after each mode change and after Open, and the settings it writes.
#include "main_window_fixture.h"
#include "project/project_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>

class TstSettingsPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startState();
    void keyFilters_data();
    void keyFilters();
    void domainLengthRule();
    void modeChanges_data();
    void modeChanges();
    void accessFollowsMasterOrBuffering();
    void controlsWriteTheSettings();
    void openSetsControlsAndPanel();
    void openChoosesOnlyAPresentPort();

private:
    // The enabled state of the mode-dependent controls, one digit each:
    // the ModBus group's mode-dependent controls | the LON group's, then the columns
    // "Slave#" (Project list) and "Domain ID" (Device list): 1 shown, 0 hidden.
    static QString panelState(MainWindowFixture &f);
};

void TstSettingsPanel::initTestCase()
{
    // Every test here assumes the offscreen platform; any other value fails the whole test case
    // here.
    QVERIFY(qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"));
}

// Example: the start state "10010|1111|00" means the slave address and buffering are enabled,
// while the master timeout, poll period and LON poll period are disabled; all four LON controls
// are enabled; and both columns are hidden.
QString TstSettingsPanel::panelState(MainWindowFixture &f)
{
    QString s;
    for (const char *name :
         {"slaveAddressEdit", "masterTimeoutCombo", "pollPeriodEdit", "bufferingCheck", "lonPollPeriodEdit"})
        s += f.child<QWidget>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    s += QLatin1Char('|');
    for (const char *name : {"gatewaySubnetEdit", "gatewayNodeEdit", "domainIdEdit", "domainLengthCombo"})
        s += f.child<QWidget>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    s += QLatin1Char('|');
    // grid(2) is the Project list and grid(0) is the Device list.
    s += f.grid(2)->isColumnHidden(PrjCol::SlaveNo) ? QLatin1Char('0') : QLatin1Char('1');
    s += f.grid(0)->isColumnHidden(DevCol::DomainId) ? QLatin1Char('0') : QLatin1Char('1');
    return s;
}

void TstSettingsPanel::startState()
{
    MainWindowFixture f;
    // The change mark's place holder is not shown.
    QCOMPARE(f.window.windowTitle().remove(QStringLiteral("[*]")), QStringLiteral("untitled - KORVEX Tool 1.2"));
    // At start: Slave mode with Subnet/Node addressing.
    QCOMPARE(panelState(f), QStringLiteral("10010|1111|00"));
    QCOMPARE(f.child<QComboBox>("baudRateCombo")->currentText(), QStringLiteral("9600"));
    QCOMPARE(f.child<QComboBox>("masterTimeoutCombo")->currentText(), QStringLiteral("1000"));
    QCOMPARE(f.child<QComboBox>("domainLengthCombo")->currentText(), QStringLiteral("1"));
    QCOMPARE(f.child<QLineEdit>("domainIdEdit")->text(), QStringLiteral("2C"));
    QVERIFY(f.child<QRadioButton>("slaveModeRadio")->isChecked());
    QVERIFY(f.child<QRadioButton>("subnetNodeRadio")->isChecked());
    QVERIFY(f.child<QCheckBox>("highRegFirstCheck")->isChecked());
    QVERIFY(!f.child<QCheckBox>("bufferingCheck")->isChecked());
    QVERIFY(!f.child<QWidget>("commissionButton")->isEnabled());
    QCOMPARE(f.child<QLabel>("lonVariableCount")->text(), QStringLiteral("0"));
    QCOMPARE(f.child<QLabel>("modbusRegisterCount")->text(), QStringLiteral("0"));
    QCOMPARE(f.child<QTabWidget>("tabs")->currentIndex(), 0);
    // The window opens at its client size where the screen has room for it, within the screen, and
    // can be made larger.
    const QRect screen = f.window.screen()->availableGeometry();
    // The width must be at least 1018 or the screen width less 8, whichever is smaller, and the
    // height at least 450; a 900 px screen needs only 892.
    QVERIFY(f.window.width() >= qMin(1018, screen.width() - 8) && f.window.height() >= 450);
#ifdef Q_OS_WIN
    // On Windows screens narrower than 820 px the containment check is expected to fail, and the
    // test goes on.
    if (screen.width() < 820)
        QEXPECT_FAIL("", "under Windows the window is at least 819 px wide (its style's wider fonts and frames)",
                     Continue);
#endif
    // frameGeometry includes the frame, so the whole window must lie on the screen.
    QVERIFY(screen.contains(f.window.frameGeometry()));
    // A maximum above 1018 lets the user widen the window.
    QVERIFY(f.window.maximumWidth() > 1018);
}

void TstSettingsPanel::keyFilters_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Each row clears the edit, types, and expects what the filter keeps: upper-case hex for the
    // Domain ID and digits elsewhere, each with its own length cap.
    QTest::newRow("Domain ID: c becomes C") << "domainIdEdit"
                                            << "c"
                                            << "C";
    QTest::newRow("Domain ID: g, minus, blank dropped") << "domainIdEdit"
                                                        << "g- "
                                                        << "";
    // At domain length 1 the Domain ID holds two digits, so "abc" ends as "AB".
    QTest::newRow("Domain ID: two digits at length 1") << "domainIdEdit"
                                                       << "abc"
                                                       << "AB";
    QTest::newRow("Slave address: letters dropped") << "slaveAddressEdit"
                                                    << "2x4"
                                                    << "24";
    QTest::newRow("Slave address: three digits") << "slaveAddressEdit"
                                                 << "2477"
                                                 << "247";
    QTest::newRow("Poll period: two digits") << "pollPeriodEdit"
                                             << "6a05"
                                             << "60";
    QTest::newRow("Subnet: letters dropped") << "gatewaySubnetEdit"
                                             << "b12"
                                             << "12";
    QTest::newRow("Node: sign dropped") << "gatewayNodeEdit"
                                        << "-127"
                                        << "127";
    QTest::newRow("LON poll period: four digits") << "lonPollPeriodEdit"
                                                  << "2500x0"
                                                  << "2500";
}

void TstSettingsPanel::keyFilters()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    MainWindowFixture f;
    auto *line = f.child<QLineEdit>(edit.toLatin1().constData());
    // Enabled first, since some edits start disabled, such as the poll period and the LON poll
    // period.
    line->setEnabled(true);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace); // backspace works in every edit
    QCOMPARE(line->text(), QString());
    QTest::keyClicks(line, typed);
    QCOMPARE(line->text(), shown);
}

void TstSettingsPanel::domainLengthRule()
{
    MainWindowFixture f;
    auto *length = f.child<QComboBox>("domainLengthCombo");
    auto *domain = f.child<QLineEdit>("domainIdEdit");
    domain->selectAll();
    QTest::keyClick(domain, Qt::Key_Backspace);
    // Two Down presses move from "1" to "6", which is index 2 in the project's settings.
    QTest::keyClick(length, Qt::Key_Down);
    QTest::keyClick(length, Qt::Key_Down);
    QCOMPARE(length->currentText(), QStringLiteral("6"));
    QCOMPARE(f.window.project().lonSettings.domainLengthIndex, 2);
    QTest::keyClicks(domain, QStringLiteral("0123456789abcdef"));
    // At length 6, twelve digits fit: of the sixteen typed, "cdef" is dropped.
    QCOMPARE(domain->text(), QStringLiteral("0123456789AB"));
    // Back to length 1: the twelve digits stay, no more can be typed until fewer than two remain.
    QTest::keyClick(length, Qt::Key_Up);
    QTest::keyClick(length, Qt::Key_Up);
    QCOMPARE(length->currentText(), QStringLiteral("1"));
    QCOMPARE(domain->text(), QStringLiteral("0123456789AB"));
    QTest::keyClicks(domain, QStringLiteral("c"));
    QCOMPARE(domain->text(), QStringLiteral("0123456789AB"));
    // With the cursor after the first digit, eleven Deletes remove the other eleven digits.
    domain->setCursorPosition(1);
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(domain, Qt::Key_Delete);
    QCOMPARE(domain->text(), QStringLiteral("0"));
    // Below two digits, typing works again: "0" plus "e" gives "0E", and the second "e" is
    // dropped.
    QTest::keyClicks(domain, QStringLiteral("ee"));
    QCOMPARE(domain->text(), QStringLiteral("0E"));
    // The edit writes the project as it changes, with no separate apply step.
    QCOMPARE(f.window.project().lonSettings.domainId, QStringLiteral("0E"));
}

void TstSettingsPanel::modeChanges_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("state");
    // Each row clicks the named buttons in order and then expects the panelState string; for
    // example, Master enables the master timeout and poll period, disables the slave address and
    // buffering, and shows Slave#.
    QTest::newRow("Master") << QStringList {"masterModeRadio"} << "01100|1111|10";
    QTest::newRow("Master, then Slave") << QStringList {"masterModeRadio", "slaveModeRadio"} << "10010|1111|00";
    QTest::newRow("Buffering on in Slave mode") << QStringList {"bufferingCheck"} << "10011|1111|00";
    QTest::newRow("Buffering on, then off") << QStringList {"bufferingCheck", "bufferingCheck"} << "10010|1111|00";
    QTest::newRow("Buffering, then Master") << QStringList {"bufferingCheck", "masterModeRadio"} << "01100|1111|10";
    // Buffering stays checked through Master mode, so coming back to Slave restores "10011" and
    // not the start state.
    QTest::newRow("Buffering, Master, Slave")
        << QStringList {"bufferingCheck", "masterModeRadio", "slaveModeRadio"} << "10011|1111|00";
    // Neuron ID disables the whole LON group and shows the Domain ID column.
    QTest::newRow("Neuron ID") << QStringList {"neuronIdRadio"} << "10010|0000|01";
    QTest::newRow("Neuron ID, then Subnet/Node") << QStringList {"neuronIdRadio", "subnetNodeRadio"} << "10010|1111|00";
    QTest::newRow("Master and Neuron ID") << QStringList {"masterModeRadio", "neuronIdRadio"} << "01100|0000|11";
}

void TstSettingsPanel::modeChanges()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, state);
    MainWindowFixture f;
    for (const QString &name : clicks)
        f.clickButton(name.toLatin1().constData());
    QCOMPARE(panelState(f), state);
    // Shown columns come back at least as wide as the layout says.
    if (!f.grid(2)->isColumnHidden(PrjCol::SlaveNo))
        QVERIFY(f.grid(2)->columnWidth(PrjCol::SlaveNo) >= kSlaveNoShownWidth);
    if (!f.grid(0)->isColumnHidden(DevCol::DomainId))
        QVERIFY(f.grid(0)->columnWidth(DevCol::DomainId) >= kDomainIdShownWidth);
}

void TstSettingsPanel::accessFollowsMasterOrBuffering()
{
    MainWindowFixture f;
    Project &p = f.window.project();
    // The NV list gives the NV row access W, while the project row is set to WR.
    p.nvList.setCell(NvCol::DeviceName, 1, QStringLiteral("D"));
    p.nvList.setCell(NvCol::Access, 1, QStringLiteral("W"));
    f.fillProjectList({{"D", "nviA", "1"}, {"D", "nvoB", "1"}});
    p.projectList.setCell(PrjCol::Access, 1, QStringLiteral("WR"));
    f.window.showProject();
    f.showTab(2);
    QCOMPARE(p.projectList.cell(PrjCol::Access, 1), QStringLiteral("WR"));
    // In Slave mode without buffering, the project row keeps WR and the NV list's access follows
    // it.
    QCOMPARE(p.nvList.cell(NvCol::Access, 1), QStringLiteral("WR"));

    // Master mode narrows access: the nvi row becomes W, the nvo row becomes R, and the NV list
    // follows.
    f.clickButton("masterModeRadio");
    QCOMPARE(p.projectList.cell(PrjCol::Access, 1), QStringLiteral("W"));
    QCOMPARE(p.projectList.cell(PrjCol::Access, 2), QStringLiteral("R"));
    QCOMPARE(p.nvList.cell(NvCol::Access, 1), QStringLiteral("W"));
    f.clickButton("slaveModeRadio");
    QCOMPARE(p.projectList.cell(PrjCol::Access, 1), QStringLiteral("WR"));

    // Buffering counts even while it is disabled in Master mode.
    f.showTab(0);
    // Buffering is checked in Slave mode; Master then disables the box but leaves it checked.
    f.clickButton("bufferingCheck");
    f.clickButton("masterModeRadio");
    QVERIFY(!f.child<QCheckBox>("bufferingCheck")->isEnabled());
    QVERIFY(f.child<QCheckBox>("bufferingCheck")->isChecked());
    f.clickButton("slaveModeRadio");
    // Back in Slave mode with buffering on, access stays W in the project and in the grid, whose
    // row 0 shows project row 1.
    QCOMPARE(p.projectList.cell(PrjCol::Access, 1), QStringLiteral("W"));
    QCOMPARE(f.grid(2)->model()->index(0, PrjCol::Access).data().toString(), QStringLiteral("W"));
}

void TstSettingsPanel::controlsWriteTheSettings()
{
    MainWindowFixture f;
    const Project &p = f.window.project();
    auto *address = f.child<QLineEdit>("slaveAddressEdit");
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("17"));
    // The settings keep combo indexes rather than texts; one Down on the baud rate and one Up on
    // the master timeout give the indexes checked below.
    QTest::keyClick(f.child<QComboBox>("baudRateCombo"), Qt::Key_Down);
    // Clicking the high-register-first box, which starts checked, clears it.
    f.clickButton("highRegFirstCheck");
    f.clickButton("masterModeRadio");
    f.clickButton("neuronIdRadio");
    // The master timeout is enabled only in Master mode, so its key press comes after that click.
    QTest::keyClick(f.child<QComboBox>("masterTimeoutCombo"), Qt::Key_Up);
    QCOMPARE(p.modbusSettings.slaveAddress, QStringLiteral("17"));
    QCOMPARE(p.modbusSettings.baudRateIndex, 4);
    QCOMPARE(p.modbusSettings.masterTimeoutIndex, 5);
    QVERIFY(!p.modbusSettings.highRegFirst);
    QVERIFY(p.modbusSettings.isMaster);
    QVERIFY(p.lonSettings.addressingNeuronId);
}

void TstSettingsPanel::openSetsControlsAndPanel()
{
    QTemporaryDir dir;
    Project saved;
    saved.modbusSettings.isMaster = true;
    saved.modbusSettings.pollPeriod = QStringLiteral("5");
    saved.lonSettings.addressingNeuronId = true;
    saved.lonSettings.buffering = true;
    saved.lonSettings.domainLengthIndex = 2;
    saved.lonSettings.domainId = QStringLiteral("0102030405");
    FakeOutlets quiet;
    const QString master = dir.filePath(QStringLiteral("master.prj"));
    // One file has Master mode, Neuron ID, buffering and a domain of length index 2; the other has
    // all defaults.
    ProjectFile::save(saved, master, QString(), quiet);
    const QString slave = dir.filePath(QStringLiteral("slave.prj"));
    Project defaults;
    ProjectFile::save(defaults, slave, QString(), quiet);

    MainWindowFixture f;
    f.dialogs.answers = {master};
    // Ctrl+O opens the file the fake dialog answers with.
    QTest::keyClick(&f.window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(f.boxes.errors.isEmpty());
    QVERIFY(f.child<QRadioButton>("masterModeRadio")->isChecked());
    QVERIFY(f.child<QRadioButton>("neuronIdRadio")->isChecked());
    QVERIFY(f.child<QCheckBox>("bufferingCheck")->isChecked());
    QCOMPARE(f.child<QLineEdit>("pollPeriodEdit")->text(), QStringLiteral("5"));
    QCOMPARE(f.child<QLineEdit>("domainIdEdit")->text(), QStringLiteral("0102030405"));
    QCOMPARE(f.child<QComboBox>("domainLengthCombo")->currentText(), QStringLiteral("6"));
    // This is the same state as the "Master and Neuron ID" row of modeChanges.
    QCOMPARE(panelState(f), QStringLiteral("01100|0000|11"));
    // The domain length of the file sets the Domain ID's limit: two more digits fit.
    auto *domain = f.child<QLineEdit>("domainIdEdit");
    // Enabled by hand because Neuron ID disabled it; end(false) puts the cursor at the end without
    // selecting.
    domain->setEnabled(true);
    domain->end(false);
    // Ten digits from the file plus "ab" make the twelve that length 6 allows, so "c" is dropped.
    QTest::keyClicks(domain, QStringLiteral("abc"));
    QCOMPARE(domain->text(), QStringLiteral("0102030405AB"));

    f.dialogs.answers = {slave};
    QTest::keyClick(&f.window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(f.child<QRadioButton>("slaveModeRadio")->isChecked());
    QVERIFY(!f.child<QRadioButton>("masterModeRadio")->isChecked());
    QCOMPARE(panelState(f), QStringLiteral("10010|1111|00"));
    // Opening the default file leaves default-constructed settings, with nothing kept from the
    // project before.
    QCOMPARE(f.window.project().modbusSettings, ModbusSettings());
    QCOMPARE(f.window.project().lonSettings, LonSettings());
}

void TstSettingsPanel::openChoosesOnlyAPresentPort()
{
    QTemporaryDir dir;
    FakeOutlets quiet;
    const QString present = dir.filePath(QStringLiteral("present.prj"));
    const QString absent = dir.filePath(QStringLiteral("absent.prj"));
    Project project;
    // The first saved port name is one the fixture lists; the second is not.
    ProjectFile::save(project, present, QStringLiteral("ttyUSB0"), quiet);
    ProjectFile::save(project, absent, QStringLiteral("COM7"), quiet);

    MainWindowFixture f;
    auto *ports = f.child<QComboBox>("portCombo");
    QCOMPARE(ports->count(), 0); // filled when it drops down or a project is opened
    f.dialogs.answers = {present, absent};
    // Each openProject call takes the next dialog answer in order.
    f.window.projectFiles()->openProject();
    // Kept by its name, listed by its path.
    QCOMPARE(ports->currentText(), listedPort(QStringLiteral("ttyUSB0")));
    QCOMPARE(ports->count(), 2);
    f.window.projectFiles()->openProject();
    // A saved port that is not in the list leaves no port chosen, rather than keeping the previous
    // one.
    QCOMPARE(ports->currentIndex(), -1);
}

QTEST_MAIN(TstSettingsPanel)
#include "tst_settings_panel.moc"
