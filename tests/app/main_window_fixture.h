#pragma once

#include "app/device_list_tab.h"
#include "app/link_panel.h"
#include "app/main_window.h"
#include "app/map_side.h"
#include "app/nv_list_tab.h"
#include "app/project_files.h"
#include "app/project_list_tab.h"
#include "app/settings_panel.h"
#include "app/window_history.h"
#include "fake_dialogs.h"
#include "support/fake_outlets.h"
#include "support/required_child.h"
#include "views/grid_view.h"

#include <QApplication>
#include <QTest>

// How the window's port list shows a port the system names name: by its device path on Linux
// ("/dev/ttyS0"), by its name on Windows.
inline QString listedPort(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    return QStringLiteral("/dev/") + name;
#endif
}

// A shown main window whose message boxes and file dialogs are fakes.
struct MainWindowFixture
{
    FakeOutlets boxes;
    FakeDialogs dialogs;
    MainWindow window {boxes, dialogs};
    int beeps = 0;

    MainWindowFixture()
    {
        window.linkPanel()->setPortLister([] {
            return QList<SerialPortInfo> {{QStringLiteral("ttyUSB0"), QStringLiteral("USB-Serial Controller")},
                                          {QStringLiteral("ttyS0"), QString()}};
        });
        window.linkPanel()->setBeep([this] { ++beeps; });
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the main window did not become active");
    }

    // The window's widget named `name`; a missing one fails the test with its name (see requiredChild).
    template<typename T> T *child(const char *name, TestSourceLocation where = TestSourceLocation::current())
    {
        return requiredChild<T>(&window, name, where);
    }

    GridView *grid(int tab) { return window.grid(tab); }

    void showTab(int tab) { child<QTabWidget>("tabs")->setCurrentIndex(tab); }

    void clickButton(const char *name, TestSourceLocation where = TestSourceLocation::current())
    {
        QTest::mouseClick(child<QWidget>(name, where), Qt::LeftButton);
    }

    // Rows of the Project list from (device, NV, registers) triples, with the mapping Accept NV gives.
    void fillProjectList(const QList<QStringList> &rows)
    {
        ProjectTable &list = window.project().projectList;
        list.setRowCount(int(rows.size()) + 1);
        for (int r = 1; r <= rows.size(); ++r) {
            const QStringList &row = rows.at(r - 1);
            list.setCell(PrjCol::DeviceName, r, row.value(0));
            list.setCell(PrjCol::NvName, r, row.value(1));
            list.setCell(PrjCol::Idx, r, QString::number(r));
            list.setCell(PrjCol::Access, r, QStringLiteral("R"));
            list.setCell(PrjCol::Snvt, r, QStringLiteral("SNVT_count"));
            list.setCell(PrjCol::SnvtId, r, QStringLiteral("8"));
            list.setCell(PrjCol::NvFormat, r, QStringLiteral("U16"));
            list.setCell(PrjCol::NvSize, r, QString::number(2 * row.value(2).toInt()));
            list.setCell(PrjCol::ScaleA, r, QStringLiteral("1"));
            list.setCell(PrjCol::ScaleB, r, QStringLiteral("0"));
            list.setCell(PrjCol::ScaleC, r, QStringLiteral("0"));
            list.setCell(PrjCol::SlaveNo, r, QStringLiteral("1"));
            list.setCell(PrjCol::MbFormat, r, QStringLiteral("RAW"));
            list.setCell(PrjCol::TypeReg, r, QStringLiteral("HOLDING"));
            list.setCell(PrjCol::Registers, r, row.value(2));
            list.setCell(PrjCol::Mul, r, QStringLiteral("x1"));
            list.setCell(PrjCol::Div, r, QStringLiteral("/1"));
        }
        window.showProject();
    }
};
