// The GUI tests' lookup by objectName: a missing name fails the test, with the name, and the test
// program goes on.
#include "support/required_child.h"

#include <QPushButton>

class TstRequiredChild : public QObject
{
    Q_OBJECT

private slots:
    void findsTheNamedChild();
    void missingNameFailsWithoutACrash();
};

void TstRequiredChild::findsTheNamedChild()
{
    QWidget window;
    auto *button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("okButton"));
    QCOMPARE(requiredChild<QPushButton>(&window, "okButton"), button);
}

void TstRequiredChild::missingNameFailsWithoutACrash()
{
    QWidget window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.show();
    QEXPECT_FAIL("", "mainWindow has no QPushButton named \"noSuchButton\"", Continue);
    QPushButton *standIn = requiredChild<QPushButton>(&window, "noSuchButton");
    QVERIFY(standIn);
    standIn->click();
    QVERIFY(!standIn->isVisible());
    QCOMPARE(standIn->parent(), &window); // goes with the window
    QVERIFY(standIn->objectName().isEmpty());
}

QTEST_MAIN(TstRequiredChild)
#include "tst_required_child.moc"
