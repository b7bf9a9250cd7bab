// The configuration data file: line layout, check bytes, writing and reading back.
#include "build/data_file.h"
#include "build/project_builder.h"
#include "build_fixture.h"
#include "model/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace BuildFixture;
using Setup = std::function<void(Project &)>;
// Lets a std::function serve as a QTest data column, so each lineFields case can carry the lambda
// that edits its project.
Q_DECLARE_METATYPE(Setup)

namespace {
// Runs the same check the Build step runs and returns the file bytes, or a "failed: " text with
// the first error (just the prefix when the error list is empty), so the callers' size and byte
// comparisons fail instead of reading empty data.
QByteArray buildBytes(Project &project)
{
    const BuildResult result = ProjectBuilder::check(project);
    if (!result.passed())
        return QByteArray("failed: ") + (result.errors.isEmpty() ? QByteArray() : result.errors[0].text().toUtf8());
    // The header line comes first, then one line per record, each 20 bytes: one row gives 40
    // bytes, two rows give 60.
    return dataFileBytes(result.header, result.records);
}

// The reference data file of twoRowProject(): its header line and its first record line.
QByteArray referenceHeader()
{
    // Bytes 11 and 12 hold the record count, here 00 02; oneRowFile and the parse cases read or
    // change them.
    return hex("2C 00 00 00 00 00 7F FE 00 66 01 00 02 00 00 00 00 00 00 98");
}
QByteArray referenceRecord()
{
    return hex("00 00 00 00 00 00 01 0A 69 50 03 02 1E 00 00 01 00 64 11 4D");
}
// The first record's row moved to address 200 (0x00C8): only the address and the check byte differ.
QByteArray secondRecord()
{
    return hex("00 00 00 00 00 00 01 0A 69 50 03 02 1E 00 00 01 00 C8 11 E9");
}
} // namespace

// Each slot builds or hand-makes data-file bytes and checks them against the reference lines
// below, byte for byte.
class TstDataFile : public QObject
{
    Q_OBJECT

private slots:
    void buildWritesTheReferenceDataFile();
    void lineFields_data();
    void lineFields();
    void oneRowFile();
    void checkDataFileLine_data();
    void checkDataFileLine();
    void parseDataFile_data();
    void parseDataFile();
    void decodeReadsBackWhatWasEncoded();
    void writeDataFileReplacesTheFile();
    void writeDataFileFailures_data();
    void writeDataFileFailures();
    void shortWriteKeepsTheOldFile();
};

void TstDataFile::buildWritesTheReferenceDataFile()
{
    Project project = twoRowProject();
    const QByteArray bytes = buildBytes(project);
    // 60 bytes: one 20-byte header and two 20-byte records, with nvoA at 100 sorting before nvoB
    // at 200.
    QCOMPARE(bytes.size(), 60);
    QCOMPARE(bytes.mid(0, 20).toHex(' '), referenceHeader().toHex(' '));
    QCOMPARE(bytes.mid(20, 20).toHex(' '), referenceRecord().toHex(' '));
    QCOMPARE(bytes.mid(40, 20).toHex(' '), secondRecord().toHex(' '));
}

// Each case changes the two-row reference project and looks at some bytes of one line (0 = header,
// 1 = the first record: row 1 "nvoA" unless its new address sorts it after row 2 at 200).
void TstDataFile::lineFields_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");

    // Makes a setup that writes one cell of Project-list row 1.
    auto row1 = [](int col, const QString &text) {
        return Setup([=](Project &p) { p.projectList.setCell(col, 1, text); });
    };
    // Makes a setup that turns on Neuron ID addressing, gives device row 1 the ID and sets row 1's
    // access.
    auto neuron = [](const QString &nid, const QString &access = "W") {
        return Setup([=](Project &p) {
            p.lonSettings.addressingNeuronId = true;
            p.deviceList.setCell(DevCol::NeuronId, 1, nid);
            p.projectList.setCell(PrjCol::Access, 1, access);
        });
    };

    // Compares the whole header; it differs from the reference only at byte 9 and at the check
    // byte.
    QTest::newRow("high reg first off") << Setup([](Project &p) { p.modbusSettings.highRegFirst = false; }) << 0 << 0
                                        << hex("2C 00 00 00 00 00 7F FE 00 76 01 00 02 00 00 00 00 00 00 88");
    QTest::newRow("neuron id addressing header") << neuron("04A1B2C3D4E5") << 0 << 6 << hex("00 01 00");
    QTest::newRow("neuron id into record") << neuron("04A1B2C3D4E5") << 1 << 0 << hex("04 A1 B2 C3 D4 E5 00 00");
    QTest::newRow("neuron id record keeps only the access bit")
        << neuron("04A1B2C3D4E5", "R") << 1 << 6 << hex("00 01");
    // Only the first 12 digits, six bytes, are used.
    QTest::newRow("neuron id longer than 12 digits") << neuron("04A1B2C3D4E5F6") << 1 << 0 << hex("04 A1 B2 C3 D4 E5");
    QTest::newRow("neuron id lower case") << neuron("04a1b2c3d4e5") << 1 << 0 << hex("04 A1 B2 C3 D4 E5");
    // Conversion stops at the first pair that is not hex; the bytes after it stay zero.
    QTest::newRow("neuron id stops at a bad pair") << neuron("04A1XXC3D4E5") << 1 << 0 << hex("04 A1 00 00 00 00");
    QTest::newRow("master header") << Setup([](Project &p) {
        p.modbusSettings.isMaster = true;
        p.modbusSettings.pollPeriod = "45";
    }) << 0 << 8 << hex("2D 6E 00");
    QTest::newRow("master slave byte from Slave#") << Setup([](Project &p) {
        p.modbusSettings.isMaster = true;
        p.projectList.setCell(PrjCol::SlaveNo, 1, "7");
        p.projectList.setCell(PrjCol::SlaveNo, 2, "7");
    }) << 1 << 15 << hex("07");
    QTest::newRow("master slave 257 is slave byte 1") << Setup([](Project &p) {
        p.modbusSettings.isMaster = true;
        // Only row 1 is 257; 257 kept to 8 bits is 1.
        p.projectList.setCell(PrjCol::SlaveNo, 1, "257");
    }) << 1 << 15 << hex("01");
    QTest::newRow("slave mode: slave byte from the setting") << Setup([](Project &p) {
        p.modbusSettings.slaveAddress = "17";
        // In slave mode row 1's Slave# 99 is ignored and the setting 17 (0x11) is written.
        p.projectList.setCell(PrjCol::SlaveNo, 1, "99");
    }) << 1 << 15 << hex("11");
    QTest::newRow("domain length 3, no buffering") << Setup([](Project &p) {
        p.lonSettings.domainLengthIndex = 1;
        p.lonSettings.domainId = "2C0001";
    }) << 0 << 0 << hex("2C 00 01 00 00 00 7F FE 40");
    QTest::newRow("domain length 6") << Setup([](Project &p) {
        p.lonSettings.domainLengthIndex = 2;
        p.lonSettings.domainId = "0102030405060708";
    }) << 0 << 0 << hex("01 02 03 04 05 06 7F FE 80");
    // Domain length 1 keeps only 2C of "2C3D"; the next byte stays 00.
    QTest::newRow("domain id longer than its length")
        << Setup([](Project &p) { p.lonSettings.domainId = "2C3D"; }) << 0 << 0 << hex("2C 00");
    QTest::newRow("buffering 2500 ms") << Setup([](Project &p) {
        p.lonSettings.buffering = true;
        p.lonSettings.lonPollPeriod = "2500";
    }) << 0 << 8 << hex("3A");
    QTest::newRow("buffering 50 ms") << Setup([](Project &p) { p.lonSettings.buffering = true; }) << 0 << 8
                                     << hex("05");
    QTest::newRow("no baud rate chosen") << Setup([](Project &p) { p.modbusSettings.baudRateIndex = -1; }) << 0 << 9
                                         << hex("E6");
    QTest::newRow("no master timeout chosen")
        << Setup([](Project &p) { p.modbusSettings.masterTimeoutIndex = -1; }) << 0 << 9 << hex("67");
    QTest::newRow("gateway subnet 255 node 0") << Setup([](Project &p) {
        p.lonSettings.gatewaySubnet = "255";
        p.lonSettings.gatewayNode = "0";
    }) << 0 << 6 << hex("FF 00");
    QTest::newRow("address 16384 INPUT") << row1(PrjCol::Address, "16384") << 2 << 16 << hex("40 00");
    QTest::newRow("address 0 HOLDING") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Address, 1, "0");
        p.projectList.setCell(PrjCol::TypeReg, 1, "HOLDING");
    }) << 2 << 16 << hex("40 00");
    // 70000 is 0x11170; its low 16 bits are 0x1170.
    QTest::newRow("address cut to 16 bits") << row1(PrjCol::Address, "70000") << 2 << 16 << hex("11 70");
    QTest::newRow("idx 4096 ORed with the format") << row1(PrjCol::Idx, "4096") << 1 << 9 << hex("50 00");
    QTest::newRow("idx with U32") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Idx, 1, "4099");
        p.projectList.setCell(PrjCol::NvFormat, 1, "U32");
    }) << 1 << 9 << hex("F0 03");
    // 300 is 0x12C; the low 8 bits are 0x2C.
    QTest::newRow("SNVT Id cut to 8 bits") << row1(PrjCol::SnvtId, "300") << 1 << 8 << hex("2C");
    // 258 is 0x102; the low 8 bits are 0x02.
    QTest::newRow("NV Size cut to 8 bits") << row1(PrjCol::NvSize, "258") << 1 << 11 << hex("02");
    QTest::newRow("Scale B -1") << row1(PrjCol::ScaleB, "-1") << 1 << 12 << hex("1F");
    QTest::newRow("Scale A 17") << row1(PrjCol::ScaleA, "17") << 1 << 12 << hex("1E");
    QTest::newRow("Scale C -1") << row1(PrjCol::ScaleC, "-1") << 1 << 13 << hex("FF FF");
    QTest::newRow("access R") << row1(PrjCol::Access, "R") << 1 << 7 << hex("0B");
    QTest::newRow("access WR") << row1(PrjCol::Access, "WR") << 1 << 7 << hex("0A");
    QTest::newRow("x1000 /1000 F32") << Setup([](Project &p) {
        p.projectList.setCell(PrjCol::Mul, 1, "x1000");
        p.projectList.setCell(PrjCol::Div, 1, "/1000");
        p.projectList.setCell(PrjCol::MbFormat, 1, "F32");
    }) << 1 << 18 << hex("F5");
    QTest::newRow("device subnet and node cut") << Setup([](Project &p) {
        p.deviceList.setCell(DevCol::Subnet, 1, "300");
        p.deviceList.setCell(DevCol::Node, 1, "200");
    }) << 1 << 6 << hex("2C 90");
    // No device is named "Ghost", so the record's first eight bytes stay zero.
    QTest::newRow("no matching device") << row1(PrjCol::DeviceName, "Ghost") << 1 << 0
                                        << hex("00 00 00 00 00 00 00 00");
    // A second device with the same name "Dev" is added; the record takes its subnet 2, not the
    // first one's 1.
    QTest::newRow("two devices: the last one's values")
        << Setup([](Project &p) { addDevice(p, "Dev", "2", "6"); }) << 1 << 6 << hex("02 0C");
}

void TstDataFile::lineFields()
{
    QFETCH(Setup, setup);
    QFETCH(int, line);
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);

    Project project = twoRowProject();
    // The setup edits the reference project before it is built; each case starts from a fresh
    // twoRowProject.
    setup(project);
    const QByteArray bytes = buildBytes(project);
    QCOMPARE(bytes.size(), 60);
    QCOMPARE(bytes.mid(line * 20 + offset, expected.size()).toHex(' '), expected.toHex(' '));
    // Every line must still pass its check, so each changed field is covered by its line's check
    // byte.
    for (int l = 0; l < 3; ++l)
        QVERIFY2(::checkDataFileLine(bytes.mid(l * 20, 20)), qPrintable(QString("line %1").arg(l)));
}

void TstDataFile::oneRowFile()
{
    Project project;
    addDevice(project);
    addRow(project, "nvoA", "100");
    const QByteArray bytes = buildBytes(project);
    QCOMPARE(bytes.size(), 40);
    // The header's count bytes read one record.
    QCOMPARE(bytes.mid(11, 2), hex("00 01"));
    QCOMPARE(bytes.mid(20), referenceRecord());
}

void TstDataFile::checkDataFileLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("good");
    QByteArray changed = referenceRecord();
    // A copy of a good record with one byte changed must fail the check.
    changed[5] = 1;
    QTest::newRow("reference header") << referenceHeader() << true;
    QTest::newRow("reference record") << referenceRecord() << true;
    // A line need not carry data to pass; the all-zero line below fails.
    QTest::newRow("check byte only") << hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 AA") << true;
    QTest::newRow("all zeros") << QByteArray(20, 0) << false;
    QTest::newRow("one byte changed") << changed << false;
    // Only exactly 20 bytes pass; 19, 21 and 0 bytes fail.
    QTest::newRow("19 bytes") << referenceRecord().left(19) << false;
    QTest::newRow("21 bytes") << referenceRecord() + QByteArray(1, 0) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TstDataFile::checkDataFileLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, good);
    // The leading :: calls the free function; unqualified, the name would find this slot.
    QCOMPARE(::checkDataFileLine(line), good);
}

void TstDataFile::parseDataFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("errorPart");

    // A header that declares two records, followed by two identical good records.
    const QByteArray good = referenceHeader() + referenceRecord() + referenceRecord();
    QByteArray corrupt = good;
    corrupt[45] = char(corrupt[45] + 1);
    QByteArray threeDeclared = referenceHeader();
    // Byte 12 raised by one and byte 19 lowered by one; the case expects the record count to be
    // reported, not the check byte.
    threeDeclared[12] = 3;
    threeDeclared[19] = char(threeDeclared[19] - 1);

    QTest::newRow("good") << good << -1 << QString();
    QTest::newRow("empty") << QByteArray() << 0 << "empty";
    QTest::newRow("truncated last line") << good.left(59) << 2 << "19 bytes";
    QTest::newRow("bad check byte") << corrupt << 2 << "check byte";
    QTest::newRow("bad header") << QByteArray(20, 0) + referenceRecord() << 0 << "check byte";
    QTest::newRow("fewer records than declared")
        << threeDeclared + referenceRecord() + referenceRecord() << 0 << "record count 3";
    // A third record against a declared count of two is reported on the header line.
    QTest::newRow("more records than declared") << good + referenceRecord() << 0 << "holds 3 records";
}

void TstDataFile::parseDataFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, badLine);
    QFETCH(QString, errorPart);
    // ::parseDataFile is the free function; badLine -1 means the bytes parsed without error.
    const DataFileContents contents = ::parseDataFile(bytes);
    QCOMPARE(contents.badLine, badLine);
    if (badLine < 0) {
        QVERIFY(!contents.error);
        QCOMPARE(contents.records.size(), 2);
    } else {
        QVERIFY(contents.error);
        const QString text = contents.error->text();
        QVERIFY2(text.contains(errorPart), qPrintable(text));
        // Every error text starts by naming its line.
        QVERIFY(text.startsWith(QStringLiteral("line %1").arg(badLine)));
    }
}

void TstDataFile::decodeReadsBackWhatWasEncoded()
{
    // The decoded values are the fixture's default settings: subnet and node 127, slave address 1,
    // two records.
    const DecodedHeader h = decodeHeader(referenceHeader());
    QCOMPARE(h.domainId, hex("2C 00 00 00 00 00"));
    QCOMPARE(h.subnet, 127);
    QCOMPARE(h.node, 127);
    QCOMPARE(h.addressingNeuronId, false);
    QCOMPARE(h.baudRateIndex, 3);
    QCOMPARE(h.highRegFirst, true);
    QCOMPARE(h.isMaster, false);
    QCOMPARE(h.masterTimeoutIndex, 6);
    QCOMPARE(h.slaveAddress, 1);
    QCOMPARE(h.recordCount, 2);

    // The decoded record is addRow's row: subnet 1, node 5, access W, SNVT Id 105, Idx 3, size 2,
    // scales 1/-2/0, slave 1, INPUT, address 100.
    const DecodedRecord r = decodeRecord(referenceRecord());
    QCOMPARE(r.subnet, 1);
    QCOMPARE(r.node, 5);
    QCOMPARE(r.readAccess, false);
    QCOMPARE(r.snvtId, 105);
    QCOMPARE(r.nvIndex, 3);
    QCOMPARE(r.nvFormatIndex, 5);
    QCOMPARE(r.nvSize, 2);
    QCOMPARE(r.scaleA, 1);
    QCOMPARE(r.scaleB, -2);
    QCOMPARE(r.scaleC, 0);
    QCOMPARE(r.slave, 1);
    QCOMPARE(r.holding, false);
    QCOMPARE(r.address, 100);
    QCOMPARE(r.mulIndex, 0);
    QCOMPARE(r.divIndex, 1);
    QCOMPARE(r.mbFormatIndex, 1);
}

void TstDataFile::writeDataFileReplacesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hall.dat");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 100 bytes, longer than the 60 written next, so a tail left from the old file would show
        // in the comparison below; the block closes the file before the write.
        old.write(QByteArray(100, 'x'));
    }
    Project project = twoRowProject();
    const BuildResult result = ProjectBuilder::check(project);
    QVERIFY(result.passed());
    // writeDataFile reports failure by throwing FileError, as writeDataFileFailures shows.
    writeDataFile(path, result.header, result.records);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(' '), (referenceHeader() + referenceRecord() + secondRecord()).toHex(' '));
}

void TstDataFile::writeDataFileFailures_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing folder") << "no/such/folder/hall.dat";
    QTest::newRow("path is a folder") << "folder";
}

void TstDataFile::writeDataFileFailures()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    // Made for both cases; "path is a folder" points at it.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = dir.filePath(relativePath);
    try {
        // An empty header and no records: any failure comes from the path alone.
        writeDataFile(path, ConfigHeader {}, {});
        // Reached only when writeDataFile returns without throwing.
        QFAIL("no error");
    } catch (const FileError &e) {
        // Messages show paths with the system's separators.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
    // QDir::Files leaves out "folder", so the list is empty only when no file, partial or
    // temporary, was left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

// A disk that fills up half way: the old file stays whole and no partial or temporary file is left.
void TstDataFile::shortWriteKeepsTheOldFile()
{
#ifndef Q_OS_UNIX
    // QSKIP ends the test here on other systems.
    QSKIP("A full disk is made with a file size limit (setrlimit), which only POSIX systems have");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath("hall.dat");
    const QByteArray old = referenceHeader() + referenceRecord();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // Ten default records make 11 lines of 20 bytes, 220 bytes, well past the 50-byte limit set
    // below.
    QList<RegisterRecord> records(10);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes RLIMIT_FSIZE; ignoring it makes the
    // write fail instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The limit applies only to writes from here on; the 40-byte old file is already on disk.
    small.rlim_cur = 50;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    try {
        writeDataFile(path, ConfigHeader {}, records);
    } catch (const FileError &e) {
        message = e.message();
    }
    // Limit and handler are restored before any check, since a failing check returns early and
    // would leave them in place for the remaining tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY2(message.contains(path), qPrintable(message));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // QDir::Hidden also lists names that start with a dot, so such temporary files are caught too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {"hall.dat"});
#endif
}

// A main function with no GUI application object; the tests use no widgets.
QTEST_GUILESS_MAIN(TstDataFile)
#include "tst_data_file.moc"
