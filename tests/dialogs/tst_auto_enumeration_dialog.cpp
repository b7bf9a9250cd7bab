// The "Auto Enumeration" dialog: its key filter, its buttons, and what it keeps between openings.
#include "model/auto_enumeration.h"
#include "model/project.h"
#include "support/fake_outlets.h"
#include "support/required_child.h"
#include "views/fault.h"
#include "dialogs/auto_enumeration_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Each test gets a fresh project, outlets and dialog from init, so field values kept by the dialog
// only carry over within one test.
class TstAutoEnumerationDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startAddressTakesDigitsOnly();
    void applyNumbersTheRowsAndCloses();
    void emptyStartAddressKeepsTheDialogOpen();
    void addressSpaceExhaustedClosesWithPartialResult();
    void badRegistersCellKeepsTheDialogOpen();
    void cancelKeepsTheTextButChangesNothing();

private:
    // Opens the dialog modally for rows top..bottom and runs work while it is shown.
    void openWhile(int top, int bottom, const std::function<void()> &work);

    Project *m_project = nullptr;
    FakeOutlets *m_outlets = nullptr;
    AutoEnumerationDialog *m_dialog = nullptr;
    // Texts of faults raised through the global fault handler, kept apart from the errors the
    // dialog reports through m_outlets.
    QStringList m_faults;
};

// Fills rows 1 to 4 with type and register count pairs HOLDING/1, HOLDING/2, INPUT/2, HOLDING/1,
// all marked Remove, so the tests can see which rows the dialog touched and which it cleared.
void TstAutoEnumerationDialog::init()
{
    m_project = new Project;
    m_outlets = new FakeOutlets;
    m_dialog = new AutoEnumerationDialog(*m_outlets, nullptr);
    m_faults.clear();
    // The handler captures this, so cleanup must clear it before the test object's members go
    // away.
    setFaultHandler([this](const Error &fault) { m_faults.append(fault.text()); });
    ProjectTable &list = m_project->projectList;
    list.setRowCount(5);
    const char *types[] = {"HOLDING", "HOLDING", "INPUT", "HOLDING"};
    const char *registers[] = {"1", "2", "2", "1"};
    for (int r = 1; r <= 4; ++r) {
        list.setCell(PrjCol::Mark, r, Mark::Remove);
        list.setCell(PrjCol::DeviceName, r, QStringLiteral("D"));
        list.setCell(PrjCol::TypeReg, r, QLatin1String(types[r - 1]));
        list.setCell(PrjCol::Registers, r, QLatin1String(registers[r - 1]));
    }
}

void TstAutoEnumerationDialog::cleanup()
{
    // Cleared first so that no fault raised while deleting reaches the capturing lambda.
    setFaultHandler({});
    delete m_dialog;
    delete m_outlets;
    delete m_project;
}

void TstAutoEnumerationDialog::openWhile(int top, int bottom, const std::function<void()> &work)
{
    bool ran = false;
    // A zero-delay timer fires only once execFor has entered its modal loop, so work runs with the
    // dialog shown; ran and work are captured by reference, which holds because execFor blocks
    // until the dialog closes.
    QTimer::singleShot(0, m_dialog, [&] {
        ran = true;
        work();
        // If work left the dialog open, execFor would never return and the test would hang.
        if (m_dialog->isVisible())
            m_dialog->reject(); // never leave the test blocked
    });
    m_dialog->execFor(*m_project, top, bottom);
    // Fails if the modal loop returned before the timer could fire.
    QVERIFY(ran);
}

void TstAutoEnumerationDialog::startAddressTakesDigitsOnly()
{
    requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->clear();
    // Non-digit keys are dropped as typed: "1a2-3 456" leaves only 12345.
    QTest::keyClicks(requiredChild<QLineEdit>(m_dialog, "startAddressEdit"), QStringLiteral("1a2-3 456"));
    QCOMPARE(requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->text(), QStringLiteral("12345"));
    // The filter must not swallow editing keys: Backspace still removes the last digit.
    QTest::keyClick(requiredChild<QLineEdit>(m_dialog, "startAddressEdit"), Qt::Key_Backspace);
    QCOMPARE(requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->text(), QStringLiteral("1234"));
}

// Applies to rows 1 to 3 only; row 4 keeps no address and its Remove mark.
void TstAutoEnumerationDialog::applyNumbersTheRowsAndCloses()
{
    bool stillOpen = true;
    openWhile(1, 3, [&] {
        requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->setText(QStringLiteral("100"));
        requiredChild<QCheckBox>(m_dialog, "insertGapCheck")->setChecked(true);
        QTest::mouseClick(requiredChild<QPushButton>(m_dialog, "applyButton"), Qt::LeftButton);
        stillOpen = m_dialog->isVisible();
    });
    QVERIFY(!stillOpen);
    const ProjectTable &list = m_project->projectList;
    QCOMPARE(list.cell(PrjCol::Address, 1), QStringLiteral("100"));
    // With the gap ticked, row 2 is expected at 102, not 101, after row 1's single register at
    // 100.
    QCOMPARE(list.cell(PrjCol::Address, 2), QStringLiteral("102"));
    // Row 3 is INPUT, so its numbering starts again from 100 rather than following the HOLDING
    // rows.
    QCOMPARE(list.cell(PrjCol::Address, 3), QStringLiteral("100")); // INPUT counts on its own
    QCOMPARE(list.cell(PrjCol::Address, 4), QString());             // outside the selection
    QCOMPARE(list.cell(PrjCol::Mark, 1), QString());
    QCOMPARE(list.cell(PrjCol::Mark, 4), Mark::Remove);
    QVERIFY(m_outlets->errors.isEmpty());
    // Created once: the fields keep their values for the next opening.
    QCOMPARE(m_dialog->choice(), (AutoEnumerationChoice {QStringLiteral("100"), true}));
}

// An empty start address is reported through the outlets as E04, and the dialog stays open with
// the table untouched.
void TstAutoEnumerationDialog::emptyStartAddressKeepsTheDialogOpen()
{
    bool stillOpen = false;
    openWhile(1, 2, [&] {
        requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->clear();
        QTest::mouseClick(requiredChild<QPushButton>(m_dialog, "applyButton"), Qt::LeftButton);
        stillOpen = m_dialog->isVisible();
    });
    QVERIFY(stillOpen);
    QCOMPARE(m_outlets->errors, QStringList {QStringLiteral("#E04\r\nNo start address assigned")});
    QCOMPARE(m_project->projectList.cell(PrjCol::Address, 1), QString());
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 1), Mark::Remove);
}

// Row 1 takes 16382, and row 2 takes 16383. Row 2 holds two registers, so it would run past 16383.
// It is therefore marked Error, E02 is reported, and the dialog still closes, keeping what it
// wrote.
void TstAutoEnumerationDialog::addressSpaceExhaustedClosesWithPartialResult()
{
    bool stillOpen = true;
    openWhile(1, 2, [&] {
        requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->setText(QStringLiteral("16382"));
        QTest::mouseClick(requiredChild<QPushButton>(m_dialog, "applyButton"), Qt::LeftButton);
        stillOpen = m_dialog->isVisible();
    });
    QVERIFY(!stillOpen);
    QCOMPARE(m_outlets->errors, QStringList {QStringLiteral("#E02\r\nAddress of Modbus-register > 16383")});
    QCOMPARE(m_project->projectList.cell(PrjCol::Address, 2), QStringLiteral("16383"));
    QCOMPARE(m_project->projectList.cell(PrjCol::Mark, 2), Mark::Error);
}

// An unreadable register count in row 2 raises a fault through the fault handler, not the outlets,
// and keeps the dialog open.
void TstAutoEnumerationDialog::badRegistersCellKeepsTheDialogOpen()
{
    m_project->projectList.setCell(PrjCol::Registers, 2, QStringLiteral("two"));
    bool stillOpen = false;
    openWhile(1, 3, [&] {
        requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->setText(QStringLiteral("0"));
        QTest::mouseClick(requiredChild<QPushButton>(m_dialog, "applyButton"), Qt::LeftButton);
        stillOpen = m_dialog->isVisible();
    });
    QVERIFY(stillOpen);
    QCOMPARE(m_faults, QStringList {QStringLiteral("'two' is not a valid integer value")});
    QCOMPARE(m_project->projectList.cell(PrjCol::Address, 1), QStringLiteral("0"));
    // Row 2 still gets its address, 1, before its count fails to parse; numbering stops there, so
    // row 3 stays empty.
    QCOMPARE(m_project->projectList.cell(PrjCol::Address, 2), QStringLiteral("1"));
    QCOMPARE(m_project->projectList.cell(PrjCol::Address, 3), QString());
}

// Cancel writes nothing to the table, yet the field keeps "77" because the same dialog object
// survives its closing.
void TstAutoEnumerationDialog::cancelKeepsTheTextButChangesNothing()
{
    openWhile(1, 4, [&] {
        requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->setText(QStringLiteral("77"));
        QTest::mouseClick(requiredChild<QPushButton>(m_dialog, "cancelButton"), Qt::LeftButton);
    });
    QCOMPARE(requiredChild<QLineEdit>(m_dialog, "startAddressEdit")->text(), QStringLiteral("77"));
    for (int r = 1; r <= 4; ++r) {
        QCOMPARE(m_project->projectList.cell(PrjCol::Address, r), QString());
        QCOMPARE(m_project->projectList.cell(PrjCol::Mark, r), Mark::Remove);
    }
}

// QTEST_MAIN supplies the application object the widgets need.
QTEST_MAIN(TstAutoEnumerationDialog)
#include "tst_auto_enumeration_dialog.moc"
