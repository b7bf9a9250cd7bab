// Opening damaged input files: a project whose table file is cut short, holds a line count that is
// not a multiple of its columns, is empty, or is a folder; a settings file full of garbage; and the
// tool's text inputs saved as UTF-16 with a byte-order mark. Each opens with what is whole (a row cut
// short is dropped, surplus lines are ignored, garbage settings read as defaults) or fails with a
// clear error naming the file, and a failed open leaves the project as it was, never half replaced.
// (Missing files and UTF-16 project files: tst_project_file.)

#include "import/snvt_table.h"
#include "import/xif_importer.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "project/project_fixture.h"
#include "support/fake_outlets.h"

#include <QtTest>

#include <functional>

namespace {
using Damage = std::function<QByteArray(const QByteArray &)>;
using Expect = std::function<void(Project &)>;

QByteArray lines(const QByteArray &bytes, int count)
{
    qsizetype at = 0;
    for (int i = 0; i < count; ++i)
        at = bytes.indexOf("\r\n", at) + 2;
    return bytes.left(at);
}

int lineCount(const QByteArray &bytes)
{
    return int(bytes.count("\r\n"));
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return bytes;
}
} // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Expect)

class TstDrillOpen : public QObject
{
    Q_OBJECT

private slots:
    void damagedFile_data();
    void damagedFile();
    void utf16Inputs_data();
    void utf16Inputs();
};

void TstDrillOpen::damagedFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("error"); // empty: the set opens
    QTest::addColumn<Expect>("expect"); // what the opened project is, starting from the saved one

    // The saved sample project: Device list 3 rows x 8 columns, NV list 3 x 13, Project list 3 x 20;
    // its Project list holds Cyrillic text, so that file is UTF-8.
    const Expect unchanged = [](Project &) {};
    QTest::newRow("Device list: last row cut off")
        << "sg1" << Damage([](const QByteArray &b) { return lines(b, lineCount(b) - 3); }) << QString()
        << Expect([](Project &p) { p.deviceList.setRowCount(2); });
    QTest::newRow("NV list: cut in the middle of a line")
        << "sg2" << Damage([](const QByteArray &b) { return lines(b, 30) + "Kühl"; }) << QString()
        << Expect([](Project &p) { p.nvList.setRowCount(2); });
    QTest::newRow("Project list: 7 lines more than its rows")
        << "sg3" << Damage([](const QByteArray &b) { return b + QByteArray("x\r\n").repeated(7); }) << QString()
        << unchanged;
    QTest::newRow("Project list: cut inside a UTF-8 character")
        << "sg3" << Damage([](const QByteArray &b) { return b.left(b.indexOf("\xD0\x9A") + 1); })
        << "hall.sg3\", line 42: not valid UTF-8 text" << unchanged;
    QTest::newRow("Device list: empty file")
        << "sg1" << Damage([](const QByteArray &) { return QByteArray(); }) << QString()
        << Expect([](Project &p) { p.deviceList = Project().deviceList; });
    QTest::newRow("NV list: part of the header only")
        << "sg2" << Damage([](const QByteArray &b) { return lines(b, 5); }) << QString()
        << Expect([](Project &p) { p.nvList = Project().nvList; });
    QTest::newRow("NV list: a folder in its place") << "sg2" << Damage() << "hall.sg2" << unchanged;
    QTest::newRow("settings: garbage values") << "prj" << Damage([](const QByteArray &) {
        return QByteArray("[MODBUS SETTINGS]\r\nBaud rate=99999999999\r\nSlave address=\r\nMaster timeout=-3\r\n"
                          "Is master=yes\r\nmsb=0x1\r\n[LON SETTINGS]\r\nLength domain=1.5\r\nAddressing nid= 1\r\n"
                          "buf=-0\r\nDomain id=ZZ\r\nNode=\x01\x02\r\n[LON SETTINGS\r\nSubnet=9\r\n");
    }) << QString() << Expect([](Project &p) {
        p.modbusSettings = ModbusSettings();
        p.modbusSettings.slaveAddress = QString();
        p.modbusSettings.masterTimeoutIndex = -1;
        p.lonSettings = LonSettings();
        p.lonSettings.addressingNeuronId = true;
        p.lonSettings.domainId = QStringLiteral("ZZ");
        p.lonSettings.gatewayNode = QStringLiteral("\x01\x02");
        // The broken section line names no section: the key after it stays in the one before.
        p.lonSettings.gatewaySubnet = QStringLiteral("9");
    });
    QTest::newRow("settings: not text at all") << "prj" << Damage([](const QByteArray &) {
        return QByteArray("\x00\xFF\x10[\x00=\x00\x00]", 10).repeated(50);
    }) << QString() << Expect([](Project &p) {
        p.modbusSettings = ModbusSettings();
        p.lonSettings = LonSettings();
    });
}

void TstDrillOpen::damagedFile()
{
    QFETCH(QString, file);
    QFETCH(Damage, damage);
    QFETCH(QString, error);
    QFETCH(Expect, expect);
    QTemporaryDir dir;
    const QString prj = dir.filePath("hall.prj");
    Project saved = sampleProject();
    FakeOutlets outlets;
    ProjectFile::save(saved, prj, QStringLiteral("ttyUSB0"), outlets);
    const QString damaged = dir.filePath("hall." + file);
    if (damage) {
        QVERIFY(writeBytes(damaged, damage(fileBytes(damaged))));
    } else {
        QVERIFY(QFile::remove(damaged));
        QVERIFY(QDir().mkdir(damaged));
    }

    // The window holds another project; a failed open must leave every part of it.
    Project open;
    open.deviceList.setCell(DevCol::DeviceName, 1, "open before");
    open.modbusSettings.baudRateIndex = 0;
    const Project before = open;
    try {
        ProjectFile::open(open, prj);
        QVERIFY2(error.isEmpty(), "the set opened");
    } catch (const FileError &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        QCOMPARE(projectDifference(open, before), QString());
        return;
    }
    Project expected = saved;
    expect(expected);
    QCOMPARE(projectDifference(open, expected), QString());
}

void TstDrillOpen::utf16Inputs_data()
{
    QTest::addColumn<bool>("littleEndian");
    QTest::newRow("UTF-16 LE") << true;
    QTest::newRow("UTF-16 BE") << false;
}

// An XIF file and SNVT.csv saved as "Unicode" text import like their 8-bit originals.
void TstDrillOpen::utf16Inputs()
{
    QFETCH(bool, littleEndian);
    QTemporaryDir dir;
    const QString source = qEnvironmentVariable("KORVEX_SOURCE_DIR");
    auto import = [&](const QByteArray &xif, const QByteArray &snvt) {
        const QString xifPath = dir.filePath("device.xif");
        const QString snvtPath = dir.filePath("SNVT.csv");
        writeBytes(xifPath, xif);
        writeBytes(snvtPath, snvt);
        Project project;
        project.deviceList.setCell(DevCol::DeviceName, 1, "Valve");
        FakeOutlets outlets;
        XifImporter importer(project, outlets);
        const bool done = importer.importFile(xifPath, 1, snvtPath);
        return std::make_pair(done && outlets.errors.isEmpty(), project);
    };
    const QByteArray xif = fileBytes(source + "/examples/xif/valve_actuator.xif");
    const QByteArray snvt = fileBytes(source + "/SNVT.csv");
    QVERIFY(!xif.isEmpty() && !snvt.isEmpty());
    const auto [plainDone, plain] = import(xif, snvt);
    QVERIFY(plainDone);
    QVERIFY(plain.nvList.rowCount() > 2);

    const auto [unicodeDone, unicode] =
        import(utf16(QString::fromLatin1(xif), littleEndian), utf16(QString::fromLatin1(snvt), littleEndian));
    QVERIFY(unicodeDone);
    QCOMPARE(projectDifference(unicode, plain), QString());
}

QTEST_GUILESS_MAIN(TstDrillOpen)
#include "tst_drill_open.moc"
