// Unsaved work is not thrown away without a word: closing the window, New and Open ask "Save changes
// to <name>?" with Save, Discard and Cancel when the project has changes since it was opened or
// saved. Save runs the normal save (its dialog for a new project); Cancel, or a save that does not
// happen, keeps the window and the project. A save over a project another program changed since it
// was opened here asks first.

#include "main_window_fixture.h"

#include "project/project_file.h"
#include "project/project_lock.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>

using TAction = std::function<void(MainWindowFixture &)>;
Q_DECLARE_METATYPE(TAction)
Q_DECLARE_METATYPE(TSaveChoice)

namespace {
// A project on disk with one device, opened in the window.
QString OpenSaved(MainWindowFixture &f, const QTemporaryDir &dir, const QString &device = QStringLiteral("Boiler"))
{
    const QString prj = dir.filePath("hall.prj");
    TProject p;
    p.DeviceList.SetCell(DevCol::DeviceName, 1, device);
    FakeOutlets outlets;
    TProjectFile::Save(p, prj, QString(), outlets);
    f.form.openProjectFile(prj);
    return prj;
}

// A change as the user makes it: the slave address typed.
void TypeSlaveAddress(MainWindowFixture &f, const QString &text)
{
    auto *edit = f.child<QLineEdit>("slaveAddressEdit");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

QString SavedSlaveAddress(const QString &prj)
{
    TProject p;
    TProjectFile::Open(p, prj);
    return p.ModbusSettings.SlaveAddress;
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
};

void TstSaveQuestion::answers_data()
{
    QTest::addColumn<TAction>("action");
    QTest::addColumn<TSaveChoice>("answer");
    QTest::addColumn<QString>("onDisk");      // the slave address in the saved project afterwards
    QTest::addColumn<QString>("shownSlave");  // in the window afterwards; empty: the window closed
    QTest::addColumn<QString>("shownDevice"); // the Device list's first name in the window afterwards

    const TAction close = [](MainWindowFixture &f) { f.form.close(); };
    const TAction newProject = [](MainWindowFixture &f) { f.clickButton("newButton"); };
    const TAction open = [](MainWindowFixture &f) { f.clickButton("openButton"); };
    QTest::newRow("close, Save") << close << TSaveChoice::Save << "42" << QString() << QString();
    QTest::newRow("close, Discard") << close << TSaveChoice::Discard << "1" << QString() << QString();
    QTest::newRow("close, Cancel") << close << TSaveChoice::Cancel << "1"
                                   << "42"
                                   << "Boiler";
    QTest::newRow("New, Save") << newProject << TSaveChoice::Save << "42"
                               << "1" << QString();
    QTest::newRow("New, Discard") << newProject << TSaveChoice::Discard << "1"
                                  << "1" << QString();
    QTest::newRow("New, Cancel") << newProject << TSaveChoice::Cancel << "1"
                                 << "42"
                                 << "Boiler";
    // Open's dialog then chooses the same project: saved, it comes back with the change.
    QTest::newRow("Open, Save") << open << TSaveChoice::Save << "42"
                                << "42"
                                << "Boiler";
    QTest::newRow("Open, Discard") << open << TSaveChoice::Discard << "1"
                                   << "1"
                                   << "Boiler";
    QTest::newRow("Open, Cancel") << open << TSaveChoice::Cancel << "1"
                                  << "42"
                                  << "Boiler";
}

void TstSaveQuestion::answers()
{
    QFETCH(TAction, action);
    QFETCH(TSaveChoice, answer);
    QFETCH(QString, onDisk);
    QFETCH(QString, shownSlave);
    QFETCH(QString, shownDevice);
    QTemporaryDir dir;
    MainWindowFixture f;
    const QString prj = OpenSaved(f, dir);
    TypeSlaveAddress(f, "42");
    QVERIFY(f.form.isWindowModified());
    QVERIFY(f.form.windowTitle().endsWith("[*]"));

    f.boxes.saveAnswers << answer;
    f.dialogs.answers << prj << prj; // the save dialog (if Save asks), the open dialog
    action(f);
    QCOMPARE(f.boxes.saveQuestions, QStringList {"Save changes to hall.prj?"});
    QCOMPARE(SavedSlaveAddress(prj), onDisk);
    QCOMPARE(f.form.isVisible(), !shownSlave.isEmpty());
    if (!shownSlave.isEmpty()) {
        QCOMPARE(f.form.project().ModbusSettings.SlaveAddress, shownSlave);
        QCOMPARE(f.form.project().DeviceList.Cell(DevCol::DeviceName, 1), shownDevice);
        QCOMPARE(f.form.isWindowModified(), answer == TSaveChoice::Cancel);
    }
}

void TstSaveQuestion::noQuestionWithoutChanges()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    OpenSaved(f, dir);
    QVERIFY(!f.form.isWindowModified());
    f.clickButton("newButton");
    f.form.close();
    QVERIFY(f.boxes.saveQuestions.isEmpty());
    QVERIFY(!f.form.isVisible());
}

// A project never saved: Save asks for a name; cancelling that dialog keeps the window open.
void TstSaveQuestion::newProjectSavedThroughItsDialog()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    TypeSlaveAddress(f, "7");
    f.boxes.saveAnswers << TSaveChoice::Save << TSaveChoice::Save;
    f.dialogs.answers << QString(); // save dialog cancelled
    f.form.close();
    QCOMPARE(f.boxes.saveQuestions, QStringList {"Save changes to the new project?"});
    QVERIFY(f.form.isVisible());

    const QString prj = dir.filePath("fresh.prj");
    f.dialogs.answers << prj;
    f.form.close();
    QVERIFY(!f.form.isVisible());
    QCOMPARE(SavedSlaveAddress(prj), QStringLiteral("7"));
    QVERIFY(!QFile::exists(TProjectLock::LockFileName(prj)));
}

void TstSaveQuestion::savingOverAnotherProgramsChange()
{
    QTemporaryDir dir;
    MainWindowFixture f;
    const QString prj = OpenSaved(f, dir);
    TypeSlaveAddress(f, "42");

    // korvexctl (say) saves the project meanwhile.
    TProject other;
    other.DeviceList.SetCell(DevCol::DeviceName, 1, "Chiller");
    FakeOutlets outlets;
    TProjectFile::Save(other, prj, QString(), outlets);
    const QByteArray theirs = TProjectFile::Stamp(prj);

    f.boxes.answers << false; // Cancel: their change stays
    f.dialogs.answers << prj;
    QVERIFY(f.form.saveProject().isEmpty());
    QCOMPARE(f.boxes.warnings.size(), 1);
    QVERIFY2(f.boxes.warnings.first().contains("hall.prj was changed by another program"),
             qPrintable(f.boxes.warnings.first()));
    QCOMPARE(TProjectFile::Stamp(prj), theirs);
    QVERIFY(f.form.isWindowModified());

    f.boxes.answers << true; // OK: saved over it
    f.dialogs.answers << prj;
    QCOMPARE(f.form.saveProject(), prj);
    QCOMPARE(SavedSlaveAddress(prj), QStringLiteral("42"));
    QVERIFY(!f.form.isWindowModified());

    // Saved by the window itself, the project is its own again: no question the next time.
    TypeSlaveAddress(f, "43");
    f.dialogs.answers << prj;
    QCOMPARE(f.form.saveProject(), prj);
    QCOMPARE(f.boxes.warnings.size(), 2);
}

QTEST_MAIN(TstSaveQuestion)
#include "tst_save_question.moc"
