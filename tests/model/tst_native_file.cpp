// What the system says of files where Linux and Windows differ (NativeFile): which file a name leads
// to, a rename over an existing file, flushing, and the names Windows keeps for devices.
#include "model/native_file.h"
#include "support/read_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace {
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
}
} // namespace

class TstNativeFile : public QObject
{
    Q_OBJECT
private slots:
    // Every name of one file has its id, and no other file has it; the Windows C runtime reports the
    // inode 0 for every file, which made every file the same one.
    void fileIdentity()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.prj");
        const QString b = dir.filePath("b.prj");
        const QString second = dir.filePath("second-name.prj");
        QVERIFY(writeFile(a, "a") && writeFile(b, "b"));
        std::error_code error;
        std::filesystem::create_hard_link(fsPath(a), fsPath(second), error);
        QVERIFY2(!error, error.message().c_str());

        const auto idA = NativeFile::fileId(a);
        QVERIFY(idA.has_value());
        QVERIFY(NativeFile::fileId(b).has_value());
        QVERIFY(*idA != *NativeFile::fileId(b));
        QCOMPARE(NativeFile::fileId(second), idA);
        QCOMPARE(NativeFile::fileId(NativeFile::encodeName(a)), idA);
        QCOMPARE(NativeFile::fileId(QDir::toNativeSeparators(a)), idA);
        QVERIFY(!NativeFile::fileId(dir.filePath("missing.prj")).has_value());
        QVERIFY(!NativeFile::fileId(QString()).has_value());
        if (NativeFile::nameCase() == Qt::CaseInsensitive)
            QCOMPARE(NativeFile::fileId(dir.filePath("A.PRJ")), idA);
        else
            QVERIFY(!NativeFile::fileId(dir.filePath("A.PRJ")).has_value());
        // A file replaced by another of the same name is another file.
        QVERIFY(writeFile(dir.filePath("new.prj"), "new"));
        QCOMPARE(NativeFile::renameOver(dir.filePath("new.prj"), b), QString());
        QVERIFY(NativeFile::fileId(b).has_value());
        QVERIFY(*NativeFile::fileId(b) != *idA);
    }

    // A save puts each new file in place by a rename over the old one, which keeps a second name (as
    // the save keeps the old contents); Windows' plain rename refuses an existing target.
    void renameReplacesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("hall.sg1");
        const QString staged = dir.filePath("hall.sg1.saving");
        const QString kept = dir.filePath("hall.sg1.before-save");
        QVERIFY(writeFile(target, "old") && writeFile(staged, "new"));
        std::error_code error;
        std::filesystem::create_hard_link(fsPath(target), fsPath(kept), error);
        QVERIFY2(!error, error.message().c_str());

        QCOMPARE(NativeFile::renameOver(staged, target), QString());
        QCOMPARE(readFile(target), QByteArray("new"));
        QCOMPARE(readFile(kept), QByteArray("old"));
        QVERIFY(!QFile::exists(staged));
        // And back, as a failed save puts the old contents back.
        QCOMPARE(NativeFile::renameOver(kept, target), QString());
        QCOMPARE(readFile(target), QByteArray("old"));
        // A missing source names the reason.
        QVERIFY(!NativeFile::renameOver(dir.filePath("none"), target).isEmpty());
        QCOMPARE(readFile(target), QByteArray("old"));
    }

    void flushToDisk()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("journal"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(file.write("end\n"), 4);
        QVERIFY(NativeFile::flushToDisk(file));
        file.close();
        QVERIFY(!NativeFile::flushToDisk(file));
        NativeFile::flushFolder(dir.path()); // nothing to see; it must not fail or block
    }

    void windowsDeviceNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("devicePath"); // what opens it on Windows
        QTest::newRow("NUL") << "NUL" << true << "\\\\.\\NUL";
        QTest::newRow("lower case, extension") << "nul.dat" << true << "\\\\.\\NUL";
        QTest::newRow("two extensions") << "con.tar.gz" << true << "\\\\.\\CON";
        QTest::newRow("in a folder") << "C:/work/out/Aux.prj" << true << "\\\\.\\AUX";
        QTest::newRow("backslashes") << "C:\\work\\PRN.csv" << true << "\\\\.\\PRN";
        QTest::newRow("drive-relative") << "D:com1" << true << "\\\\.\\COM1";
        QTest::newRow("trailing blank") << "COM3 .dat" << true << "\\\\.\\COM3";
        QTest::newRow("LPT9") << "lpt9" << true << "\\\\.\\LPT9";
        QTest::newRow("COM superscript 1") << QString("COM\u00B9.txt") << true << QString("\\\\.\\COM\u00B9");
        QTest::newRow("COM0") << "COM0" << true << "\\\\.\\COM0";
        QTest::newRow("console input") << "CONIN$" << true << "\\\\.\\CONIN$";
        QTest::newRow("COM10 is a file") << "COM10.dat" << false << "COM10.dat";
        QTest::newRow("a longer name") << "console.prj" << false << "console.prj";
        QTest::newRow("name in the folder only") << "C:/nul/hall.prj" << false << "C:/nul/hall.prj";
        QTest::newRow("leading blank") << " nul" << false << " nul";
        QTest::newRow("COMA") << "COMA" << false << "COMA";
        QTest::newRow("empty") << "" << false << "";
    }
    void windowsDeviceNames()
    {
        QFETCH(QString, path);
        QFETCH(bool, device);
        QFETCH(QString, devicePath);
        QCOMPARE(NativeFile::isWindowsDeviceName(path), device);
#ifdef Q_OS_WIN
        QCOMPARE(NativeFile::namesDevice(path), device);
        QCOMPARE(NativeFile::devicePath(path), devicePath);
#else
        // Elsewhere they are names like any other.
        QVERIFY(!NativeFile::namesDevice(path));
        QCOMPARE(NativeFile::devicePath(path), path);
#endif
    }
};

QTEST_GUILESS_MAIN(TstNativeFile)
#include "tst_native_file.moc"
