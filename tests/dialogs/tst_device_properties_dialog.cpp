// The Device Properties dialog as the keyboard meets it.
#include "dialogs/device_properties_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TstDevicePropertiesDialog : public QObject
{
    Q_OBJECT

private slots:
    void tabGoesDownTheForm();
};

// Tab visits Device Name, Subnet, Node, Description, Neuron ID, Apply, Cancel and comes round
// again; each field stands below the one before it, so the focus never jumps back up the form.
void TstDevicePropertiesDialog::tabGoesDownTheForm()
{
    QWidget owner;
    DevicePropertiesDialog dialog(&owner);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const QStringList order {"deviceNameEdit", "subnetEdit",  "nodeEdit",     "descriptionEdit",
                             "neuronIdEdit",   "applyButton", "cancelButton", "deviceNameEdit"};
    auto *first = dialog.findChild<QLineEdit *>(order.first());
    QVERIFY(first);
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
    int lastTop = first->mapTo(&dialog, QPoint(0, 0)).y();
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), order.at(i));
        if (qobject_cast<QLineEdit *>(focus) && i < order.size() - 1) {
            const int top = focus->mapTo(&dialog, QPoint(0, 0)).y();
            QVERIFY2(top > lastTop, qPrintable(order.at(i) + QStringLiteral(" stands above the field before it")));
            lastTop = top;
        }
    }
}

QTEST_MAIN(TstDevicePropertiesDialog)
#include "tst_device_properties_dialog.moc"
