// The window's Help: the list of keys made from the window itself, the manual on F1, About, and
// the undo and redo icons.
#include "app/help_menu.h"
#include "main_window_fixture.h"
#include "views/icons.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>

namespace {
// The rows of the shortcuts dialog, "what\tkeys".
QStringList tableRows(QDialog *dialog)
{
    auto *table = dialog->findChild<QTableWidget *>("shortcutsTable");
    QStringList rows;
    for (int r = 0; table && r < table->rowCount(); ++r)
        rows << table->item(r, 0)->text() + QLatin1Char('\t') + table->item(r, 1)->text();
    return rows;
}
} // namespace

class TstHelpMenu : public QObject
{
    Q_OBJECT

private slots:
    void shortcutsListTheWindowsKeys_data();
    void shortcutsListTheWindowsKeys();
    void shortcutsFollowTheWindow();
    void f1OpensTheManual();
    void aboutNamesVersionsLicenceAndTable();
    void undoAndRedoAreCurvedArrows();
};

void TstHelpMenu::shortcutsListTheWindowsKeys_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("tool bar action") << "Open Project\tCtrl+O";
    QTest::newRow("F-key") << "Check Project\tF7";
    QTest::newRow("undo: the verb, not the step") << "Undo\tCtrl+Z";
    QTest::newRow("two keys of one action") << "Redo\tCtrl+Shift+Z, Ctrl+Y";
    QTest::newRow("window shortcuts, merged") << "Next tab\tCtrl+Tab, Ctrl+PgDown";
    QTest::newRow("action out of sight") << "Find\tCtrl+F";
    QTest::newRow("in a menu") << "Import point list\tCtrl+Shift+E";
    QTest::newRow("help itself") << "User manual\tF1";
}

void TstHelpMenu::shortcutsListTheWindowsKeys()
{
    QFETCH(QString, row);
    MainWindowFixture f;
    QToolButton *help = f.child<QToolButton>("helpButton");
    QVERIFY(help->isVisible());
    QAction *shortcuts = help->menu()->findChild<QAction *>("keyboardShortcutsAction");
    QVERIFY(shortcuts);
    shortcuts->trigger();
    auto *dialog = f.window.findChild<QDialog *>("shortcutsDialog");
    QVERIFY(dialog && dialog->isVisible());
    const QStringList rows = tableRows(dialog);
    QVERIFY2(rows.contains(row), qPrintable(rows.join(QLatin1String(" | "))));
}

// The list is made from the window when it opens: every action's and shortcut's keys are in it,
// and a key added later is there at the next opening.
void TstHelpMenu::shortcutsFollowTheWindow()
{
    MainWindowFixture f;
    auto *menu = f.window.findChild<HelpMenu *>();
    QVERIFY(menu);
    QStringList keys;
    for (const auto &row : HelpMenu::shortcutRows(&f.window))
        keys << row.second.split(QStringLiteral(", "));
    QList<QAction *> actions = f.window.findChildren<QAction *>();
    for (const QWidget *widget : f.window.findChildren<QWidget *>())
        actions += widget->actions();
    for (const QAction *action : std::as_const(actions))
        for (const QKeySequence &key : action->shortcuts())
            QVERIFY2(keys.contains(key.toString(QKeySequence::NativeText)), qPrintable(action->text()));
    for (const QShortcut *shortcut : f.window.findChildren<QShortcut *>()) {
        QVERIFY2(!shortcut->whatsThis().isEmpty(), qPrintable(shortcut->key().toString()));
        QVERIFY(keys.contains(shortcut->key().toString(QKeySequence::NativeText)));
    }
    menu->showShortcuts()->close();
    auto *added = new QAction(QStringLiteral("&Measure..."), &f.window);
    added->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QVERIFY(tableRows(menu->showShortcuts()).contains(QStringLiteral("Measure\tCtrl+M")));
}

// F1 opens the README, rendered, from the copy beside the program (here the source tree's).
void TstHelpMenu::f1OpensTheManual()
{
    MainWindowFixture f;
    const QString file = HelpMenu::manualFile();
    QVERIFY2(file.endsWith(QLatin1String("/README.md")), qPrintable(file));
    QTest::keyClick(&f.window, Qt::Key_F1);
    auto *dialog = f.window.findChild<QDialog *>("manualDialog");
    QVERIFY(dialog && dialog->isVisible());
    auto *browser = dialog->findChild<QTextBrowser *>("manualBrowser");
    QVERIFY(browser);
    QCOMPARE(browser->source(), QUrl::fromLocalFile(file));
    const QString text = browser->toPlainText();
    QVERIFY2(text.contains(QLatin1String("korvexctl")), qPrintable(text.left(200)));
    QVERIFY(!text.contains(QLatin1String("](docs/"))); // rendered, not the markdown source
    // A second F1 raises the same dialog.
    dialog->close();
    QTest::keyClick(&f.window, Qt::Key_F1);
    QCOMPARE(f.window.findChildren<QDialog *>("manualDialog").size(), 1);
    QVERIFY(dialog->isVisible());
}

void TstHelpMenu::aboutNamesVersionsLicenceAndTable()
{
    MainWindowFixture f;
    f.child<QToolButton>("helpButton")->menu()->findChild<QAction *>("aboutAction")->trigger();
    auto *dialog = f.window.findChild<QDialog *>("aboutDialog");
    QVERIFY(dialog && dialog->isVisible());
    const QString text = dialog->findChild<QLabel *>("aboutText")->text();
    QVERIFY2(text.contains(QCoreApplication::applicationVersion()), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Qt %1").arg(QLatin1String(qVersion()))));
    QVERIFY(text.contains(QLatin1String("Licence: KORVEX-proprietary")));
    QVERIFY(text.contains(QLatin1String("SNVT.csv: ")));
}

// Without an icon theme the window's own curved arrows stand for Undo and Redo, not the style's
// straight Back and Forward arrows.
void TstHelpMenu::undoAndRedoAreCurvedArrows()
{
    if (QIcon::hasThemeIcon(QStringLiteral("edit-undo")))
        QSKIP("the desktop's icon theme has edit-undo");
    MainWindowFixture f;
    auto image = [](const QIcon &icon) { return icon.pixmap(QSize(32, 32), 2.0).toImage(); };
    const QImage undo = image(f.window.history()->undoAction()->icon());
    const QImage redo = image(f.window.history()->redoAction()->icon());
    QCOMPARE(undo, image(Icons::undo()));
    QCOMPARE(redo, image(Icons::redo()));
    QVERIFY(redo != undo);
    QVERIFY(undo != image(QApplication::style()->standardIcon(QStyle::SP_ArrowBack)));
}

QTEST_MAIN(TstHelpMenu)
#include "tst_help_menu.moc"
