/*
 * Tests ProjectFile, which saves a Project as five files sharing one base name (settings .prj, the
 * device, NV and project lists in .sg1 to .sg3, and a .csv export) and opens the set again,
 * together with the helpers that name these files and preset the file dialog. The cases compare
 * bytes with stored golden files, round-trip texts through the encodings, and check that a failed
 * save leaves every file of the set as it was and a failed open leaves the project in memory as it
 * was. FakeOutlets collects the status texts a save reports.
 */
#include "model/errors.h"
#include "model/file_dialog_start.h"
#include "project/project_file.h"
#include "project/table_file.h"
#include "project/text_codec.h"
#include "project_fixture.h"
#include "support/fake_outlets.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {
// The suffixes of a project set; setBytes and the blocked-file cases walk them.
const QStringList kSetSuffixes {"prj", "sg1", "sg2", "csv", "sg3"};

QString goldenDir()
{
    // The golden set lives under the source tree, whose root path is read from an environment
    // variable.
    return qEnvironmentVariable("KORVEX_SOURCE_DIR") + "/tests/project/golden";
}

// The bytes of every file of the set, keyed by suffix.
QMap<QString, QByteArray> setBytes(const QString &prjPath)
{
    QMap<QString, QByteArray> files;
    // chopped(3) removes "prj" but keeps the point, so "hall.prj" gives the base "hall." and each
    // suffix is appended; a missing file maps to empty bytes.
    const QString base = prjPath.chopped(3);
    for (const QString &suffix : kSetSuffixes)
        files.insert(suffix, fileBytes(base + suffix));
    return files;
}

QString saveMessage(Project &project, const QString &prjPath)
{
    FakeOutlets outlets;
    // Returns the FileError message, an empty text on success, or a fixed complaint when a failed
    // save still reported a status text, so a success report after a failure is caught.
    try {
        ProjectFile::save(project, prjPath, "COM1", outlets);
    } catch (const FileError &e) {
        if (!outlets.statusTexts.isEmpty())
            return "status text shown after a failure";
        return e.message();
    }
    return QString();
}

QString openMessage(Project &project, const QString &prjPath)
{
    try {
        ProjectFile::open(project, prjPath);
    } catch (const FileError &e) {
        return e.message();
    }
    return QString();
}

// An absolute path of this system: "/data/Plant" on Linux, a drive's ("Z:/data/Plant") on Windows.
QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// A project whose NV list alone makes a table file of several hundred kilobytes (for the full disk,
// which is made on POSIX systems only).
[[maybe_unused]] Project largeProject()
{
    Project p = sampleProject();
    // 3001 rows are the header plus 3000 data rows, each with its own NV name, so the NV table
    // text grows past the 64 KiB limit of the full-disk case.
    p.nvList.setRowCount(3001);
    for (int r = 1; r < p.nvList.rowCount(); ++r)
        p.nvList.setRow(r,
                        {"", "Kühlraum", QString("nvoTemp[%1]").arg(r), QString::number(r), "R", "SNVT_temp_p", "105",
                         "S16", "2", "1", "-2", "0", "Temperatur Fühler"});
    return p;
}
} // namespace

class TstProjectFile : public QObject
{
    Q_OBJECT
private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("prj");
        QTest::addColumn<QString>("sg3");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("dat");
        QTest::newRow("lower case") << "C:/Plant/hall.prj"
                                    << "C:/Plant/hall.sg3"
                                    << "C:/Plant/hall.csv"
                                    << "C:/Plant/hall.dat";
        QTest::newRow("upper case extension") << "/p/HALL.PRJ"
                                              << "/p/HALL.sg3"
                                              << "/p/HALL.csv"
                                              << "/p/HALL.dat";
        QTest::newRow("no point before prj") << "/p/hallprj"
                                             << "/p/hallsg3"
                                             << "/p/hallcsv"
                                             << "/p/halldat";
    }
    void fileNames()
    {
        QFETCH(QString, prj);
        QFETCH(QString, sg3);
        QFETCH(QString, csv);
        QFETCH(QString, dat);
        // The last three characters of the project path are replaced whatever their case, so
        // "HALL.PRJ" gets lower-case suffixes, and a path without a point before "prj" gets none
        // either.
        QCOMPARE(ProjectFile::tableFileName(prj, 3), sg3);
        QCOMPARE(ProjectFile::exportFileName(prj), csv);
        QCOMPARE(ProjectFile::dataFileName(prj), dat);
    }

    void dialogPreset_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("lastChosen");
        QTest::addColumn<QString>("projectFile");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        // Open uses the last chosen file only when it ends in ".prj", point included, in any case;
        // anything else falls back to the Projects folder under home with no name. Save prefers
        // the project in the window and, for a new project, falls back to the last chosen file
        // under the same rule.
        const int open = int(DialogFile::Project), save = int(DialogFile::ProjectSave);
        const QString projects = absolute("/home/u/Projects");
        const QString plant = absolute("/data/Plant"), p2 = absolute("/data/P2");
        const QString hall = absolute("/data/Plant/hall.prj"), copy = absolute("/data/P2/copy.prj");
        const QString xif = absolute("/data/xif/dev.xif");
        QTest::newRow("project file") << open << hall << "" << plant << "hall.prj";
        QTest::newRow("extension in upper case")
            << open << absolute("/data/Plant/HALL.PRJ") << "" << plant << "HALL.PRJ";
        QTest::newRow("XIF file") << open << xif << "" << projects << "";
        QTest::newRow("data file") << open << absolute("/data/Plant/hall.dat") << "" << projects << "";
        QTest::newRow("nothing chosen yet") << open << ""
                                            << "" << projects << "";
        QTest::newRow("prj without a point") << open << absolute("/data/hallprj") << "" << projects << "";
        // Open takes the last file chosen, whatever project is in the window.
        QTest::newRow("open with a project in the window") << open << xif << hall << projects << "";
        // Save goes to the project in the window, also after an XIF or a data file was chosen.
        QTest::newRow("save after an XIF") << save << xif << copy << p2 << "copy.prj";
        QTest::newRow("save after another project was chosen") << save << hall << copy << p2 << "copy.prj";
        QTest::newRow("save of a new project") << save << xif << "" << projects << "";
        QTest::newRow("save of a new project after a project was chosen") << save << hall << "" << plant << "hall.prj";
    }
    void dialogPreset()
    {
        QFETCH(int, kind);
        QFETCH(QString, lastChosen);
        QFETCH(QString, projectFile);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        // The third argument is the home folder; the fallback cases expect its Projects subfolder.
        const FileDialogStart preset = fileDialogStart(DialogFile(kind), lastChosen, absolute("/home/u"), projectFile);
        QCOMPARE(preset.folder, folder);
        QCOMPARE(preset.fileName, fileName);
    }

    void saveWritesTheSetAndReports()
    {
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project p;
        FakeOutlets outlets;
        // An empty serial port is passed, which must appear as an empty "Serial port=" line.
        ProjectFile::save(p, prj, QString(), outlets);

        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList {"hall.csv", "hall.prj", "hall.sg1", "hall.sg2", "hall.sg3"}));
        QCOMPARE(outlets.statusTexts, QStringList {"File hall.prj saved successfully"});
        // These line counts equal the rows times columns of a new project's tables: 2 × 8 = 16, 2
        // × 13 = 26 and 2 × 20 = 40.
        QCOMPARE(fileBytes(dir.filePath("hall.sg1")).count("\r\n"), 16);
        QCOMPARE(fileBytes(dir.filePath("hall.sg2")).count("\r\n"), 26);
        QCOMPARE(fileBytes(dir.filePath("hall.sg3")).count("\r\n"), 40);
        // The export ends with the blank data row: 20 empty cells separated by 19 semicolons.
        QVERIFY(fileBytes(dir.filePath("hall.csv")).endsWith("\r\n" + QByteArray(19, ';') + "\r\n"));
        QVERIFY(fileBytes(prj).contains("[COMMUNICATION]\r\nSerial port=\r\n"));
    }

    void editMarkClearedOtherMarksKept()
    {
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project p = sampleProject();
        // Rows marked "E" lose the mark on save, both in the project in memory and in the files,
        // while the "!", "G" and "U" marks of the sample survive the round trip.
        p.projectList.setCell(PrjCol::Mark, 1, "E");
        p.nvList.setCell(NvCol::Mark, 2, "E");
        FakeOutlets outlets;
        ProjectFile::save(p, prj, QString(), outlets);

        QCOMPARE(p.projectList.cell(PrjCol::Mark, 1), QString());
        QCOMPARE(p.nvList.cell(NvCol::Mark, 2), QString());
        // No "E" cell reaches the export either.
        QVERIFY(!fileBytes(dir.filePath("hall.csv")).contains("E;"));

        Project back;
        ProjectFile::open(back, prj);
        QCOMPARE(back.projectList.cell(PrjCol::Mark, 1), QString());
        QCOMPARE(back.projectList.cell(PrjCol::Mark, 2), QString("!"));
        QCOMPARE(back.nvList.cell(NvCol::Mark, 1), QString("G"));
        QCOMPARE(back.nvList.cell(NvCol::Mark, 2), QString());
        QCOMPARE(back.deviceList.cell(DevCol::Mark, 2), QString("U"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ASCII") << "Boiler 2" << false;
        QTest::newRow("windows-1252 letters") << "Kühlraum Ü" << false;
        QTest::newRow("euro sign") << "Preis €" << false;
        QTest::newRow("Cyrillic") << "Котёл Ж" << true;
        QTest::newRow("CJK") << "漢字" << true;
        QTest::newRow("outside the BMP") << "\U0001F321 Temp" << true;
        QTest::newRow("quotes and semicolons") << "\"a\";b" << false;
        QTest::newRow("blanks only") << "   " << false;
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(bool, utf8);
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project p;
        // The text goes into the device list, the project list and the LON settings, so it reaches
        // the .sg1, .sg3, .csv and .prj files, while the NV list holds only "Kühlraum".
        p.deviceList.setCell(DevCol::DeviceName, 1, text);
        p.nvList.setCell(NvCol::DeviceName, 1, "Kühlraum");
        p.projectList.setCell(PrjCol::Description, 1, text);
        p.lonSettings.domainId = text;
        FakeOutlets outlets;
        ProjectFile::save(p, prj, "COM2", outlets);

        Project back;
        // open returns the serial port stored in the settings file.
        QCOMPARE(ProjectFile::open(back, prj), QString("COM2"));
        QCOMPARE(projectDifference(back, p), QString());

        // A file changes its encoding only when its own text needs it.
        const QByteArray bom("\xEF\xBB\xBF");
        for (const char *suffix : {"prj", "sg1", "csv", "sg3"})
            QVERIFY2(fileBytes(dir.filePath(QString("hall.") + suffix)).startsWith(bom) == utf8, suffix);
        // The NV file gets no byte-order mark in any case, and its one name is stored with a
        // single byte per letter, as windows-1252 holds it.
        QVERIFY(!fileBytes(dir.filePath("hall.sg2")).startsWith(bom));
        QVERIFY(fileBytes(dir.filePath("hall.sg2")).contains("\r\nK\xFChlraum\r\n"));
    }

    void opensUtf16Files()
    {
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project p = sampleProject();
        // A Cyrillic and CJK description puts text into the NV file that windows-1252 cannot hold,
        // before the files are rewritten as UTF-16.
        p.nvList.setCell(NvCol::Description, 2, "Уставка 漢");
        FakeOutlets outlets;
        ProjectFile::save(p, prj, "COM4", outlets);

        auto toUtf16 = [&](const QString &suffix, bool littleEndian) {
            QString text;
            // The saved file is decoded to text first; decode is expected to return false for each
            // of these files.
            QVERIFY(!ProjectText::decode(fileBytes(dir.filePath("hall." + suffix)), text));
            QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            for (const QChar c : text) {
                // Each UTF-16 code unit is split into its high and low byte and written in the
                // order the leading mark announces: FF FE for little endian, FE FF for big endian.
                const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
            }
            QVERIFY(writeBytes(dir.filePath("hall." + suffix), bytes));
        };
        // Both byte orders are used across the set; the export is left alone because Open does not
        // read it.
        toUtf16("prj", true);
        toUtf16("sg1", true);
        toUtf16("sg2", false);
        toUtf16("sg3", true);

        Project back;
        QCOMPARE(ProjectFile::open(back, prj), QString("COM4"));
        QCOMPARE(projectDifference(back, p), QString());
    }

    void goldenFilesSave()
    {
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project p = sampleProject();
        FakeOutlets outlets;
        ProjectFile::save(p, prj, "COM3", outlets);
        const QMap<QString, QByteArray> written = setBytes(prj);
        const QMap<QString, QByteArray> golden = setBytes(goldenDir() + "/hall.prj");
        // A golden file that cannot be read shows as empty and is reported as missing rather than
        // as a difference.
        for (const QString &suffix : kSetSuffixes) {
            QVERIFY2(!golden.value(suffix).isEmpty(), qPrintable("golden file missing: hall." + suffix));
            QVERIFY2(written.value(suffix) == golden.value(suffix), qPrintable("hall." + suffix + " differs"));
        }
    }

    void goldenFilesOpen()
    {
        Project back;
        // The golden settings file names COM3 as its serial port, and the set must open into
        // exactly the sample project.
        QCOMPARE(ProjectFile::open(back, goldenDir() + "/hall.prj"), QString("COM3"));
        QCOMPARE(projectDifference(back, sampleProject()), QString());
    }

    void openSwitchesMode_data()
    {
        QTest::addColumn<bool>("savedMaster");
        QTest::newRow("Master project into Slave window") << true;
        QTest::newRow("Slave project into Master window") << false;
    }
    void openSwitchesMode()
    {
        QFETCH(bool, savedMaster);
        QTemporaryDir dir;
        const QString prj = dir.filePath("mode.prj");
        Project saved;
        saved.modbusSettings.isMaster = savedMaster;
        FakeOutlets outlets;
        ProjectFile::save(saved, prj, QString(), outlets);

        Project open;
        open.modbusSettings.isMaster = !savedMaster;
        ProjectFile::open(open, prj);
        // Opening replaces the Master or Slave choice of the project in memory with the saved one.
        QCOMPARE(open.modbusSettings.isMaster, savedMaster);
    }

    void saveOverExistingKeepsForeignSettings()
    {
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        // The existing file holds a comment, an extra section and a ModBus section spelled in
        // lower case with an extra key, all as single-byte text.
        QVERIFY(writeBytes(prj,
                           "; Gr\xFC\xDF"
                           "e\r\n\r\n[Plant]\r\nOwner=M\xFCller\r\n"
                           "[modbus settings]\r\nBAUD RATE=0\r\nExtra=1\r\n"));
        Project p = sampleProject();
        FakeOutlets outlets;
        ProjectFile::save(p, prj, "COM3", outlets);

        const QByteArray bytes = fileBytes(prj);
        QVERIFY(bytes.startsWith("; Gr\xFC\xDF"
                                 "e\r\n"));
        QVERIFY(bytes.contains("[Plant]\r\nOwner=M\xFCller\r\n"));
        // The section keeps its own spelling and extra key, BAUD RATE takes the saved index 5 in
        // place, and the case-insensitive count shows no second key was added.
        QVERIFY(bytes.contains("[modbus settings]\r\nBAUD RATE=5\r\nExtra=1\r\n"));
        QCOMPARE(bytes.toLower().count("baud rate="), 1);

        Project back;
        ProjectFile::open(back, prj);
        QCOMPARE(projectDifference(back, p), QString());
    }

    // A file of the set that cannot be written (its name is taken by a folder) is found before anything
    // is put in place: the message names it and the whole set stays as it was, without leftovers.
    void blockedFileChangesNothing_data()
    {
        QTest::addColumn<QString>("blocked");
        for (const QString &suffix : kSetSuffixes)
            QTest::newRow(qPrintable(suffix)) << suffix;
    }
    void blockedFileChangesNothing()
    {
        QFETCH(QString, blocked);
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project oldProject;
        FakeOutlets outlets;
        ProjectFile::save(oldProject, prj, "COM1", outlets);
        const QString blockedPath = dir.filePath("hall." + blocked);
        // Each suffix in turn is replaced by a folder of the same name, so that file cannot be
        // written.
        QVERIFY(QFile::remove(blockedPath));
        QVERIFY(QDir().mkdir(blockedPath));
        const QMap<QString, QByteArray> oldFiles = setBytes(prj);

        Project newProject = sampleProject();
        const QString message = saveMessage(newProject, prj);
        QVERIFY2(message.contains("hall." + blocked), qPrintable(message));
        QCOMPARE(setBytes(prj), oldFiles);
        QVERIFY(QFileInfo(blockedPath).isDir());
        // Five entries, the four files plus the folder, so no temporary or partial file was left
        // behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 5);
    }

    // A disk that fills up while a file is written: the write stores only part of the bytes. Nothing of
    // the set may change, and the message names the file.
    void diskFullChangesNothing()
    {
#ifndef Q_OS_UNIX
        QSKIP("A full disk is made with a file size limit (setrlimit), which only POSIX systems have");
#else
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project oldProject = sampleProject();
        FakeOutlets outlets;
        ProjectFile::save(oldProject, prj, "COM1", outlets);
        const QMap<QString, QByteArray> oldFiles = setBytes(prj);

        Project big = largeProject();
        const qsizetype nvBytes = TableText::write(big.nvList).size();
        // 64 KiB lies below the NV table text, as checked next, so writing .sg2 runs into the
        // limit and the message must name that file.
        const rlim_t limit = 64 * 1024;
        QVERIFY(nvBytes > qsizetype(limit));

        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the limit returns short instead of ending the
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = limit;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString message = saveMessage(big, prj);
        // The limit and handler are restored right after the save and before any check, because a
        // failing check returns early and would leave the process limited.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(message.contains("hall.sg2"), qPrintable(message));
        QCOMPARE(setBytes(prj), oldFiles);
        // Five entries, the set itself, with nothing left over.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 5);
#endif
    }

    // Windows keeps names such as AUX and NUL for devices in every folder, with any extension: a
    // project of that name is neither saved into the device nor read from it.
    void windowsDeviceNameIsNoProject()
    {
#ifndef Q_OS_WIN
        QSKIP("Device names in every folder are Windows' own");
#else
        QTemporaryDir dir;
        Project project = sampleProject();
        const QString saved = saveMessage(project, dir.filePath("aux.prj"));
        QVERIFY2(saved.contains("names a device"), qPrintable(saved));
        Project open = sampleProject();
        const QString opened = openMessage(open, dir.filePath("nul.prj"));
        QVERIFY2(opened.contains("names a device"), qPrintable(opened));
        // A refused open leaves the project as it was, and the folder stays empty, so nothing was
        // written for the refused save.
        QCOMPARE(projectDifference(open, sampleProject()), QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
#endif
    }

    void failedOpenLeavesProjectUnchanged_data()
    {
        QTest::addColumn<QString>("damaged");
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is removed
        QTest::addColumn<QString>("expected");
        QTest::newRow("settings file missing") << "prj" << QByteArray() << "hall.prj";
        QTest::newRow("Device list missing") << "sg1" << QByteArray() << "hall.sg1";
        QTest::newRow("NV list missing") << "sg2" << QByteArray() << "hall.sg2";
        QTest::newRow("Project list missing") << "sg3" << QByteArray() << "hall.sg3";
        QTest::newRow("Project list not UTF-8") << "sg3"
                                                << QByteArray("\xEF\xBB\xBF"
                                                              "a\r\nb\xC0\r\n")
                                                << "hall.sg3\", line 2: not valid UTF-8 text";
        QTest::newRow("settings not UTF-8")
            << "prj" << QByteArray("\xEF\xBB\xBF[COMMUNICATION]\r\n\xFF") << "hall.prj\", line 2";
    }
    void failedOpenLeavesProjectUnchanged()
    {
        QFETCH(QString, damaged);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project onDisk;
        onDisk.modbusSettings.isMaster = true;
        onDisk.deviceList.setCell(DevCol::DeviceName, 1, "from disk");
        FakeOutlets outlets;
        ProjectFile::save(onDisk, prj, QString(), outlets);
        if (bytes.isEmpty())
            QVERIFY(QFile::remove(dir.filePath("hall." + damaged)));
        else
            QVERIFY(writeBytes(dir.filePath("hall." + damaged), bytes));

        // The project in memory holds the sample beforehand and must still equal it, so no table
        // or setting is taken from a set that failed to open.
        Project open = sampleProject();
        const QString message = openMessage(open, prj);
        QVERIFY2(message.contains(expected), qPrintable(message));
        QCOMPARE(projectDifference(open, sampleProject()), QString());
    }

    // The fingerprint the window compares before saving over a project: reading the set leaves it, any
    // change another program makes to a file of the set (a save, a file written in place to the same
    // size, a file gone) gives another.
    void stampFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changes");
        QTest::newRow("opened only") << "open" << false;
        QTest::newRow("saved by another program") << "save" << true;
        QTest::newRow("table written in place, same size") << "rewrite" << true;
        QTest::newRow("settings file removed") << "remove" << true;
        QTest::newRow("export file rewritten (not read by Open)") << "export" << false;
    }
    void stampFollowsChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, changes);
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project p = sampleProject();
        FakeOutlets outlets;
        ProjectFile::save(p, prj, QString(), outlets);
        const QByteArray before = ProjectFile::stamp(prj);
        QVERIFY(!before.isEmpty());
        QTest::qWait(20); // beyond the file system's clock step

        if (change == "open") {
            Project back;
            ProjectFile::open(back, prj);
        } else if (change == "save") {
            // Saving identical bytes still changes the stamp, and so does the same-size rewrite
            // below, so the stamp rests on neither contents nor size alone.
            ProjectFile::save(p, prj, QString(), outlets); // the very same bytes
        } else if (change == "rewrite") {
            QFile file(dir.filePath("hall.sg2"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // The byte three from the end is switched between 'x' and 'y', so the size stays the
            // same and only the contents and write time change.
            bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == 'x' ? 'y' : 'x';
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
        } else if (change == "remove") {
            QVERIFY(QFile::remove(prj));
        } else if (change == "export") {
            // The export is not part of the stamp: rewriting it leaves the stamp as it was.
            QVERIFY(writeBytes(dir.filePath("hall.csv"), "x\r\n"));
        }
        QCOMPARE(ProjectFile::stamp(prj) != before, changes);
    }

    void shortTableFileGivesOneBlankRow()
    {
        QTemporaryDir dir;
        const QString prj = dir.filePath("hall.prj");
        Project p = sampleProject();
        FakeOutlets outlets;
        ProjectFile::save(p, prj, QString(), outlets);
        // A device file of only two lines is too short to hold a table; opening it gives the
        // default header and one blank row, and the project list still loads.
        QVERIFY(writeBytes(dir.filePath("hall.sg1"), "x\r\nName\r\n"));

        Project back;
        ProjectFile::open(back, prj);
        QCOMPARE(back.deviceList.rowCount(), 2);
        QVERIFY(back.deviceList.isEmpty());
        QCOMPARE(back.deviceList.cell(DevCol::DeviceName, 0), QString("Device Name"));
        QCOMPARE(tableDifference(back.projectList, p.projectList), QString());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, whose event loop qWait needs.
QTEST_GUILESS_MAIN(TstProjectFile)
#include "tst_project_file.moc"
