// The "Auto Enumeration" dialog: its key filter, its buttons, and what it keeps between openings.
#include "model/auto_enumeration.h"
#include "model/project.h"
#include "support/fake_outlets.h"
#include "views/fault.h"
#include "dialogs/auto_enumeration_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

    Project *project = nullptr;
    FakeOutlets *outlets = nullptr;
    AutoEnumerationDialog *form = nullptr;
    QStringList faults;
};

void TstAutoEnumerationDialog::init()
{
    project = new Project;
    outlets = new FakeOutlets;
    form = new AutoEnumerationDialog(*outlets, nullptr);
    faults.clear();
    setFaultHandler([this](const QString &m) { faults.append(m); });
    ProjectTable &list = project->ProjectList;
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
    setFaultHandler({});
    delete form;
    delete outlets;
    delete project;
}

void TstAutoEnumerationDialog::openWhile(int top, int bottom, const std::function<void()> &work)
{
    bool ran = false;
    QTimer::singleShot(0, form, [&] {
        ran = true;
        work();
        if (form->isVisible())
            form->reject(); // never leave the test blocked
    });
    form->execFor(*project, top, bottom);
    QVERIFY(ran);
}

void TstAutoEnumerationDialog::startAddressTakesDigitsOnly()
{
    form->startAddressEdit->clear();
    QTest::keyClicks(form->startAddressEdit, QStringLiteral("1a2-3 456"));
    QCOMPARE(form->startAddressEdit->text(), QStringLiteral("12345"));
    QTest::keyClick(form->startAddressEdit, Qt::Key_Backspace);
    QCOMPARE(form->startAddressEdit->text(), QStringLiteral("1234"));
}

void TstAutoEnumerationDialog::applyNumbersTheRowsAndCloses()
{
    bool stillOpen = true;
    openWhile(1, 3, [&] {
        form->startAddressEdit->setText(QStringLiteral("100"));
        form->insertGapCheck->setChecked(true);
        QTest::mouseClick(form->applyButton, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(!stillOpen);
    const ProjectTable &list = project->ProjectList;
    QCOMPARE(list.cell(PrjCol::Address, 1), QStringLiteral("100"));
    QCOMPARE(list.cell(PrjCol::Address, 2), QStringLiteral("102"));
    QCOMPARE(list.cell(PrjCol::Address, 3), QStringLiteral("100")); // INPUT counts on its own
    QCOMPARE(list.cell(PrjCol::Address, 4), QString());             // outside the selection
    QCOMPARE(list.cell(PrjCol::Mark, 1), QString());
    QCOMPARE(list.cell(PrjCol::Mark, 4), Mark::Remove);
    QVERIFY(outlets->errors.isEmpty());
    // Created once: the fields keep their values for the next opening.
    QCOMPARE(form->startAddressEdit->text(), QStringLiteral("100"));
    QVERIFY(form->insertGapCheck->isChecked());
}

void TstAutoEnumerationDialog::emptyStartAddressKeepsTheDialogOpen()
{
    bool stillOpen = false;
    openWhile(1, 2, [&] {
        form->startAddressEdit->clear();
        QTest::mouseClick(form->applyButton, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(stillOpen);
    QCOMPARE(outlets->errors, QStringList {QStringLiteral("#E04\r\nNo start address assigned")});
    QCOMPARE(project->ProjectList.cell(PrjCol::Address, 1), QString());
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 1), Mark::Remove);
}

void TstAutoEnumerationDialog::addressSpaceExhaustedClosesWithPartialResult()
{
    bool stillOpen = true;
    openWhile(1, 2, [&] {
        form->startAddressEdit->setText(QStringLiteral("16382"));
        QTest::mouseClick(form->applyButton, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(!stillOpen);
    QCOMPARE(outlets->errors, QStringList {QStringLiteral("#E02\r\nAddress of Modbus-register > 16383")});
    QCOMPARE(project->ProjectList.cell(PrjCol::Address, 2), QStringLiteral("16383"));
    QCOMPARE(project->ProjectList.cell(PrjCol::Mark, 2), Mark::Error);
}

void TstAutoEnumerationDialog::badRegistersCellKeepsTheDialogOpen()
{
    project->ProjectList.setCell(PrjCol::Registers, 2, QStringLiteral("two"));
    bool stillOpen = false;
    openWhile(1, 3, [&] {
        form->startAddressEdit->setText(QStringLiteral("0"));
        QTest::mouseClick(form->applyButton, Qt::LeftButton);
        stillOpen = form->isVisible();
    });
    QVERIFY(stillOpen);
    QCOMPARE(faults, QStringList {QStringLiteral("'two' is not a valid integer value")});
    QCOMPARE(project->ProjectList.cell(PrjCol::Address, 1), QStringLiteral("0"));
    QCOMPARE(project->ProjectList.cell(PrjCol::Address, 2), QStringLiteral("1"));
    QCOMPARE(project->ProjectList.cell(PrjCol::Address, 3), QString());
}

void TstAutoEnumerationDialog::cancelKeepsTheTextButChangesNothing()
{
    openWhile(1, 4, [&] {
        form->startAddressEdit->setText(QStringLiteral("77"));
        QTest::mouseClick(form->cancelButton, Qt::LeftButton);
    });
    QCOMPARE(form->startAddressEdit->text(), QStringLiteral("77"));
    for (int r = 1; r <= 4; ++r) {
        QCOMPARE(project->ProjectList.cell(PrjCol::Address, r), QString());
        QCOMPARE(project->ProjectList.cell(PrjCol::Mark, r), Mark::Remove);
    }
}

QTEST_MAIN(TstAutoEnumerationDialog)
#include "tst_auto_enumeration_dialog.moc"
