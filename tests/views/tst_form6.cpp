// The "Auto Enumeration" dialog: its key filter, its buttons, and what it keeps between openings.
#include "model/auto_enumeration.h"
#include "model/project.h"
#include "support/fake_outlets.h"
#include "views/fault.h"
#include "views/form6.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The dialog under test. It is built on the fake outlets, which collect the dialog's error
// messages in outlets->errors. Fault-handler messages are collected in faults. init builds a fresh
// project, outlets and dialog for each slot, and cleanup deletes them.
class TstForm6 : public QObject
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

    TProject *project = nullptr;
    FakeOutlets *outlets = nullptr;
    TForm6 *form = nullptr;
    QStringList faults;
};

void TstForm6::init()
{
    project = new TProject;
    outlets = new FakeOutlets;
    // The dialog takes the outlets by reference, so cleanup deletes the form before the outlets.
    form = new TForm6(*outlets, nullptr);
    faults.clear();
    // Collects every fault message so a test can compare the exact text. cleanup resets the
    // handler before the objects go, so no handler is left capturing this.
    SetFaultHandler([this](const QString &m) { faults.append(m); });
    TProjectTable &list = project->ProjectList;
    // Five rows, of which only rows 1..4 are filled. Rows 1, 2 and 4 are HOLDING and row 3 is
    // INPUT, with 1, 2, 2 and 1 registers. Every filled row starts marked Remove, so a test can
    // see which marks a run cleared.
    list.SetRowCount(5);
    const char *types[] = {"HOLDING", "HOLDING", "INPUT", "HOLDING"};
    const char *registers[] = {"1", "2", "2", "1"};
    for (int r = 1; r <= 4; ++r) {
        list.SetCell(PrjCol::Mark, r, Mark::Remove);
        list.SetCell(PrjCol::DeviceName, r, QStringLiteral("D"));
        list.SetCell(PrjCol::TypeReg, r, QLatin1String(types[r - 1]));
        list.SetCell(PrjCol::Registers, r, QLatin1String(registers[r - 1]));
    }
}

void TstForm6::cleanup()
{
    SetFaultHandler({});
    delete form;
    delete outlets;
    delete project;
}

void TstForm6::openWhile(int top, int bottom, const std::function<void()> &work)
{
    bool ran = false;
    // A zero-delay timer fires only once execFor's modal loop runs, so work sees the dialog on
    // screen. The reject afterwards lets execFor return if work left the dialog open.
    QTimer::singleShot(0, form, [&] {
        ran = true;
        work();
        if (form->isVisible())
            form->reject(); // never leave the test blocked
    });
    // Blocks until the dialog closes, by Apply, Cancel or the reject above.
    form->execFor(*project, top, bottom);
    // Fails if execFor returned without ever running the timer, in which case no check inside work
    // took place.
    QVERIFY(ran);
}

void TstForm6::startAddressTakesDigitsOnly()
{
    form->Edit1->clear();
    // Letters, minus and blank are dropped as they are typed: "1a2-3 456" leaves "12345".
    QTest::keyClicks(form->Edit1, QStringLiteral("1a2-3 456"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("12345"));
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    QCOMPARE(form->Edit1->text(), QStringLiteral("1234"));
}

void TstForm6::applyNumbersTheRowsAndCloses()
{
    bool stillOpen = true;
    // Start 100 over rows 1..3 with CheckBox1 checked. HOLDING rows 1 and 2 get 100 and 102, and
    // the INPUT row 3 starts again at 100.
    openWhile(1, 3, [&] {
        form->Edit1->setText(QStringLiteral("100"));
        form->CheckBox1->setChecked(true);
        QTest::mouseClick(form->btnApply, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(!stillOpen);
    const TProjectTable &list = project->ProjectList;
    QCOMPARE(list.Cell(PrjCol::Address, 1), QStringLiteral("100"));
    QCOMPARE(list.Cell(PrjCol::Address, 2), QStringLiteral("102"));
    QCOMPARE(list.Cell(PrjCol::Address, 3), QStringLiteral("100")); // INPUT counts on its own
    QCOMPARE(list.Cell(PrjCol::Address, 4), QString());             // outside the selection
    // Numbered rows lose their Remove mark, while row 4 outside top..bottom keeps it.
    QCOMPARE(list.Cell(PrjCol::Mark, 1), QString());
    QCOMPARE(list.Cell(PrjCol::Mark, 4), Mark::Remove);
    QVERIFY(outlets->errors.isEmpty());
    // Created once: the fields keep their values for the next opening.
    QCOMPARE(form->Edit1->text(), QStringLiteral("100"));
    QVERIFY(form->CheckBox1->isChecked());
}

void TstForm6::emptyStartAddressKeepsTheDialogOpen()
{
    bool stillOpen = false;
    openWhile(1, 2, [&] {
        form->Edit1->clear();
        QTest::mouseClick(form->btnApply, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(stillOpen);
    // The code and the text are joined by "\r\n".
    QCOMPARE(outlets->errors, QStringList {QStringLiteral("#E04\r\nNo start address assigned")});
    QCOMPARE(project->ProjectList.Cell(PrjCol::Address, 1), QString());
    QCOMPARE(project->ProjectList.Cell(PrjCol::Mark, 1), Mark::Remove);
}

void TstForm6::addressSpaceExhaustedClosesWithPartialResult()
{
    bool stillOpen = true;
    openWhile(1, 2, [&] {
        // Row 1 takes 16382 and row 2 takes 16383. Row 2 needs two registers, which passes the
        // 16383 limit in the message, so it is marked Error but keeps the address it got.
        form->Edit1->setText(QStringLiteral("16382"));
        QTest::mouseClick(form->btnApply, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(!stillOpen);
    QCOMPARE(outlets->errors, QStringList {QStringLiteral("#E02\r\nAddress of Modbus-register > 16383")});
    QCOMPARE(project->ProjectList.Cell(PrjCol::Address, 2), QStringLiteral("16383"));
    QCOMPARE(project->ProjectList.Cell(PrjCol::Mark, 2), Mark::Error);
}

void TstForm6::badRegistersCellKeepsTheDialogOpen()
{
    // Row 2's register count "two" is not an integer. Row 1 gets 0 and row 2 gets 1 before the
    // fault stops the run, so row 3 stays empty. The fault goes to the fault handler, not to the
    // outlets.
    project->ProjectList.SetCell(PrjCol::Registers, 2, QStringLiteral("two"));
    bool stillOpen = false;
    openWhile(1, 3, [&] {
        form->Edit1->setText(QStringLiteral("0"));
        QTest::mouseClick(form->btnApply, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(stillOpen);
    QCOMPARE(faults, QStringList {QStringLiteral("'two' is not a valid integer value")});
    QCOMPARE(project->ProjectList.Cell(PrjCol::Address, 1), QStringLiteral("0"));
    QCOMPARE(project->ProjectList.Cell(PrjCol::Address, 2), QStringLiteral("1"));
    QCOMPARE(project->ProjectList.Cell(PrjCol::Address, 3), QString());
}

void TstForm6::cancelKeepsTheTextButChangesNothing()
{
    // Cancel over all four rows: the text typed stays in the field, but no address or mark is
    // written.
    openWhile(1, 4, [&] {
        form->Edit1->setText(QStringLiteral("77"));
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    QCOMPARE(form->Edit1->text(), QStringLiteral("77"));
    for (int r = 1; r <= 4; ++r) {
        QCOMPARE(project->ProjectList.Cell(PrjCol::Address, r), QString());
        QCOMPARE(project->ProjectList.Cell(PrjCol::Mark, r), Mark::Remove);
    }
}

QTEST_MAIN(TstForm6)
#include "tst_form6.moc"
