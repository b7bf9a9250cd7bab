// Unsaved work is not thrown away without a word: closing the window, New and Open ask "Save changes
// to <name>?" with Save, Discard and Cancel when the project has changes since it was opened or
// saved. Save runs the normal save (its dialog for a new project); Cancel, or a save that does not
// happen, keeps the window and the project. A save over a project another program changed since it
// was opened here asks first.

#include "main_window_fixture.h"

#include "project/project_file.h"
#include "project/project_lock.h"

#include <QLineEdit>
#include <QLockFile>
#include <QTemporaryDir>

#include <functional>

using Action = std::function<void(MainWindowFixture &)>;
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(SaveChoice)

namespace {
// A project on disk with one device, opened in the window.
QString openSaved(MainWindowFixture &f, const QTemporaryDir &dir, const QString &device = QStringLiteral("Boiler"))
{
    const QString prj = dir.filePath("hall.prj");
    Project p;
    p.deviceList.setCell(DevCol::DeviceName, 1, device);
    FakeOutlets outlets;
    ProjectFile::save(p, prj, QString(), outlets);
    f.window.projectFiles()->openProjectFile(prj);
    return prj;
}

// A change as the user makes it: the slave address typed.
void typeSlaveAddress(MainWindowFixture &f, const QString &text)
{
    auto *edit = f.child<QLineEdit>("slaveAddressEdit");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

QString savedSlaveAddress(const QString &prj)
{
    Project p;
    ProjectFile::open(p, prj);
    return p.modbusSettings.slaveAddress;
}
} // namespace

class TstSaveQuestion : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void noQuestionWithoutChanges();
    void newProjectSavedThroughItsDialog();
    void savingOverAnotherProgramsChange();
    void noLockWhileTheQuestionWaits();
};

void TstSaveQuestion::answers_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<SaveChoice>("answer");
    QTest::addColumn<QString>("onDisk");      // the slave address in the saved project afterwards
    QTest::addColumn<QString>("shownSlave");  // in the window afterwards; empty: the window closed
    QTest::addColumn<QString>("shownDevice"); // the Device list's first name in the window afterwards

    const Action close = [](MainWindowFixture &f) { f.window.close(); };
    const Action newProject = [](MainWindowFixture &f) { f.clickButton("newButton"); };
    const Action open = [](MainWindowFixture &f) { f.clickButton("openButton"); };
    QTest::newRow("close, Save") << close << SaveChoice::Save << "42" << QString() << QString();
    QTest::newRow("close, Discard") << close << SaveChoice::Discard << "1" << QString() << QString();
    QTest::newRow("close, Cancel") << close << SaveChoice::Cancel << "1"
                                   << "42"
                                   << "Boiler";
    QTest::newRow("New, Save") << newProject << SaveChoice::Save << "42"
                               << "1" << QString();
    QTest::newRow("New, Discard") << newProject << SaveChoice::Discard << "1"
                                  << "1" << QString();
    QTest::newRow("New, Cancel") << newProject << SaveChoice::Cancel << "1"
                                 << "42"
                                 << "Boiler";
    // Open's dialog then chooses the same project: saved, it comes back with the change.
    QTest::newRow("Open, Save") << open << SaveChoice::Save << "42"
                                << "42"
                                << "Boiler";
    QTest::newRow("Open, Discard") << open << SaveChoice::Discard << "1"
                                   << "1"
                                   << "Boiler";
    QTest::newRow("Open, Cancel") << open << SaveChoice::Cancel << "1"
                                  << "42"
                                  << "Boiler";
}

void TstSaveQuestion::answers()
{
    QFETCH(Action, action);
    QFETCH(SaveChoice, answer);
    QFETCH(QString, onDisk);
    QFETCH(QString, shownSlave);
    QFETCH(QString, shownDevice);
    QTemporaryDir dir;
    MainWindowFixture f;
    const QString prj = openSaved(f, dir);
    typeSlaveAddress(f, "42");
    QVERIFY(f.window.isWindowModified());
    QVERIFY(f.window.windowTitle().contains("[*]"));

    f.boxes.saveAnswers << answer;
    f.dialogs.answers << prj << prj; // the save dialog (if Save asks), the open dialog
    action(f);
    QCOMPARE(f.boxes.saveQuestions, QStringList {"Save changes to hall.prj?"});
    QCOMPARE(savedSlaveAddress(prj), onDisk);
    QCOMPARE(f.window.isVisible(), !shownSlave.isEmpty());
    if (!shownSlave.isEmpty()) {
        QCOMPARE(f.window.project().modbusSettings.slaveAddress, shownSlave);
        QCOMPARE(f.window.project().deviceList.cell(DevCol::DeviceName, 1), shownDevice);
        QCOMPARE(f.window.isWindowModified(), answer == SaveChoice::Cancel);
    }
}

void TstSaveQuestion::noQuestionWithoutChanges()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    openSaved(f, dir);
    QVERIFY(!f.window.isWindowModified());
    f.clickButton("newButton");
    f.window.close();
    QVERIFY(f.boxes.saveQuestions.isEmpty());
    QVERIFY(!f.window.isVisible());
}

// A project never saved: Save asks for a name; cancelling that dialog keeps the window open.
void TstSaveQuestion::newProjectSavedThroughItsDialog()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    typeSlaveAddress(f, "7");
    f.boxes.saveAnswers << SaveChoice::Save << SaveChoice::Save;
    f.dialogs.answers << QString(); // save dialog cancelled
    f.window.close();
    QCOMPARE(f.boxes.saveQuestions, QStringList {"Save changes to the new project?"});
    QVERIFY(f.window.isVisible());

    const QString prj = dir.filePath("fresh.prj");
    f.dialogs.answers << prj;
    f.window.close();
    QVERIFY(!f.window.isVisible());
    QCOMPARE(savedSlaveAddress(prj), QStringLiteral("7"));
    QVERIFY(!QFile::exists(ProjectLock::lockFileName(prj)));
}

void TstSaveQuestion::savingOverAnotherProgramsChange()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    const QString prj = openSaved(f, dir);
    typeSlaveAddress(f, "42");

    // korvexctl (say) saves the project meanwhile.
    Project other;
    other.deviceList.setCell(DevCol::DeviceName, 1, "Chiller");
    FakeOutlets outlets;
    ProjectFile::save(other, prj, QString(), outlets);
    const QByteArray theirs = ProjectFile::stamp(prj);

    f.boxes.answers << false; // Cancel: their change stays
    f.dialogs.answers << prj;
    QVERIFY(f.window.projectFiles()->saveProject().isEmpty());
    QCOMPARE(f.boxes.warnings.size(), 1);
    QVERIFY2(f.boxes.warnings.first().contains("hall.prj was changed by another program"),
             qPrintable(f.boxes.warnings.first()));
    QCOMPARE(ProjectFile::stamp(prj), theirs);
    QVERIFY(f.window.isWindowModified());

    f.boxes.answers << true; // OK: saved over it
    f.dialogs.answers << prj;
    QCOMPARE(f.window.projectFiles()->saveProject(), prj);
    QCOMPARE(savedSlaveAddress(prj), QStringLiteral("42"));
    QVERIFY(!f.window.isWindowModified());

    // Saved by the window itself, the project is its own again: no question the next time.
    typeSlaveAddress(f, "43");
    f.dialogs.answers << prj;
    QCOMPARE(f.window.projectFiles()->saveProject(), prj);
    QCOMPARE(f.boxes.warnings.size(), 2);
}

void TstSaveQuestion::noLockWhileTheQuestionWaits()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    const QString prj = openSaved(f, dir);
    typeSlaveAddress(f, "42");
    Project other;
    other.deviceList.setCell(DevCol::DeviceName, 1, "Chiller");
    FakeOutlets outlets;
    ProjectFile::save(other, prj, QString(), outlets);

    // While the first question waits, another program takes the lock and saves once more: the window
    // held no lock, and what changed meanwhile is asked about again.
    QStringList lockFree;
    f.boxes.whileAsking = [&](const QString &) {
        QLockFile lock(ProjectLock::lockFileName(prj));
        lockFree << (lock.tryLock(0) ? "free" : "held");
        if (lockFree.size() == 1) {
            lock.unlock();
            other.deviceList.setCell(DevCol::DeviceName, 1, "Boiler");
            ProjectFile::save(other, prj, QString(), outlets);
        }
    };
    f.boxes.answers << true << true;
    f.dialogs.answers << prj;
    QCOMPARE(f.window.projectFiles()->saveProject(), prj);
    f.boxes.whileAsking = {};
    QCOMPARE(lockFree, (QStringList {"free", "free"}));
    QCOMPARE(f.boxes.warnings.size(), 2);
    QCOMPARE(savedSlaveAddress(prj), QStringLiteral("42"));
}

QTEST_MAIN(TstSaveQuestion)
#include "tst_save_question.moc"
