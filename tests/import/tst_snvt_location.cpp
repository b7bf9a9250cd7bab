// Where an import finds SNVT.csv: the working directory, the open project's folder, the installed
// data folder, in that order; the message when none holds one.
#include "xif_test_util.h"

#include "support/fake_outlets.h"

class TstSnvtLocation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void searchOrder_data();
    void searchOrder();
    void notFoundNamesTheFolders();
    void namedFile();
    void importTakesTheTableFound();

private:
    QString folder(const QString &name) const { return m_root->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_root;
};

void TstSnvtLocation::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    for (const char *name : {"work", "project", "installed"})
        QVERIFY(QDir(m_root->path()).mkdir(name));
    QVERIFY(QDir::setCurrent(folder("work")));
}

void TstSnvtLocation::searchOrder_data()
{
    QTest::addColumn<QStringList>("holding"); // the folders that have an SNVT.csv
    QTest::addColumn<QString>("expected");    // the folder whose table is taken, empty: none

    QTest::newRow("working directory wins over the others") << QStringList {"work", "project", "installed"} << "work";
    QTest::newRow("project folder before the installed one") << QStringList {"project", "installed"} << "project";
    QTest::newRow("installed folder last") << QStringList {"installed"} << "installed";
    QTest::newRow("none") << QStringList {} << "";
}

void TstSnvtLocation::searchOrder()
{
    QFETCH(QStringList, holding);
    QFETCH(QString, expected);
    for (const QString &name : holding)
        writeTestFile(folder(name) + "/SNVT.csv", kTestSnvt);
    const SnvtLocation location = SnvtLocation::search({QDir::currentPath(), folder("project"), folder("installed")});
    QCOMPARE(location.find(), expected.isEmpty() ? QString() : QDir(folder(expected)).filePath("SNVT.csv"));
}

// The message keeps its first two lines and lists each folder once, in search order; a project in the
// working directory is not searched twice.
void TstSnvtLocation::notFoundNamesTheFolders()
{
    const SnvtLocation location =
        SnvtLocation::search({QDir::currentPath(), folder("work") + "/", folder("installed")});
    QCOMPARE(location.find(), QString());
    const QStringList lines = location.notFoundError().text().split("\r\n");
    QCOMPARE(lines.mid(0, 2), (QStringList {"#E03", "File SNVT.csv does not exist"}));
    QCOMPARE(lines.mid(2),
             (QStringList {"Searched in:", "  " + QDir::toNativeSeparators(folder("work")),
                           "  " + QDir::toNativeSeparators(folder("installed"))}));
}

// korvexctl --snvt: that file only, even where the working directory has a table.
void TstSnvtLocation::namedFile()
{
    writeTestFile("SNVT.csv", kTestSnvt);
    const SnvtLocation missing(folder("project") + "/types.csv");
    QCOMPARE(missing.find(), QString());
    QCOMPARE(missing.notFoundError().text(),
             "#E03\r\nFile " + QDir::toNativeSeparators(folder("project") + "/types.csv") + " does not exist");
    QCOMPARE(SnvtLocation().find(), QStringLiteral("SNVT.csv"));
}

// The import reads the table it found; without one it shows the message and writes no NV row.
void TstSnvtLocation::importTakesTheTableFound()
{
    const QStringList lines = xifLines({"VAR nvoTemp 0 0 0 0", "0 1 63 1", "*", "2 * 1"});
    const SnvtLocation location = SnvtLocation::search({QDir::currentPath(), folder("project")});
    Project project = projectWithDevices();
    FakeOutlets outlets;
    QVERIFY(!XifImporter(project, outlets).import(lines, "dev.xif", 1, location));
    QCOMPARE(outlets.errors, QStringList {location.notFoundError().text()});
    QVERIFY(project.nvList.isEmpty());

    writeTestFile(folder("project") + "/SNVT.csv", kTestSnvt);
    outlets.errors.clear();
    QVERIFY2(XifImporter(project, outlets).import(lines, "dev.xif", 1, location),
             qPrintable(outlets.errors.join('\n')));
    QCOMPARE(project.nvList.cell(NvCol::Snvt, 1), QStringLiteral("T_two"));
}

QTEST_GUILESS_MAIN(TstSnvtLocation)
#include "tst_snvt_location.moc"
