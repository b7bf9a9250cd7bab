// Frames, CRC and reply field texts. Expected bytes are frames written out by hand from the frame
// layouts, with CRCs from an independent bitwise CRC, never from the code under test.

#include "link/framing.h"
#include "model/file_dialog_start.h"
#include "link/link_interfaces.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The CRC computed bit by bit, as a reference for the table method.
quint16 bitwiseCrc(const QByteArray &bytes)
{
    // Starts at 0xFFFF; each byte is XORed into the low 8 bits, then the value is shifted right 8
    // times, with 0xA001 XORed in whenever the bit shifted out was 1.
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// Six bytes 00 to 05, which appear unchanged after the length byte in the expected requests.
const NeuronId kNid = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
} // namespace

class TstLinkFraming : public QObject
{
    Q_OBJECT
private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint16>("crc");
        // 0x3F30 is the CRC that versionProbe() carries at its end as 30 3F.
        QTest::newRow("probe body") << QByteArray::fromHex("0004FFFF0001") << quint16(0x3F30);
        QTest::newRow("restart body") << QByteArray::fromHex("007E") << quint16(0x9081);
        QTest::newRow("check string 123456789") << QByteArray("123456789") << quint16(0x4B37);
        // With no bytes the loop never runs, so the CRC is the start value.
        QTest::newRow("empty") << QByteArray() << quint16(0xFFFF);
    }
    void crc()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint16, crc);
        QCOMPARE(modbusCrc16(bytes), crc);
        // The pointer overload takes its length as a quint8, so every row here stays under 256
        // bytes.
        QCOMPARE(modbusCrc16(reinterpret_cast<const quint8 *>(bytes.constData()), quint8(bytes.size())), crc);
    }

    void crcMatchesBitwiseReference()
    {
        // The fixed seed 4711 makes every run check the same 500 inputs.
        QRandomGenerator rng(4711);
        for (int round = 0; round < 500; ++round) {
            // bounded(0, 256) gives lengths of 0 to 255, within the quint8 length limit.
            QByteArray bytes(int(rng.bounded(0, 256)), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(rng.bounded(256));
            QCOMPARE(modbusCrc16(bytes), bitwiseCrc(bytes));
        }
    }

    void swapBytes16()
    {
        // The high and low bytes change places.
        QCOMPARE(::swapBytes16(0x1234), quint16(0x3412));
        QCOMPARE(::swapBytes16(0x00FF), quint16(0xFF00));
    }

    void constantRequests()
    {
        // Each request is its body followed by its CRC low byte first: 0x3F30 becomes 30 3F, and
        // 0x9081 becomes 81 90.
        QCOMPARE(versionProbe(), QByteArray::fromHex("0004FFFF0001303F"));
        QCOMPARE(restartRequest(), QByteArray::fromHex("007E8190"));
    }

    // Byte layouts from the protocol tables; where the CRC is not published it is checked, not copied.
    void lonRequest_data()
    {
        QTest::addColumn<int>("opCode");
        QTest::addColumn<QByteArray>("expected"); // whole frame, or the part before the CRC
        QTest::addColumn<bool>("withCrc");
        // QByteArray::fromHex skips the space, so the row is one 12-byte frame; in every row the
        // third byte counts the bytes between it and the CRC, for example 0x0C = 6 id bytes + 6
        // for write memory.
        QTest::newRow("query domain") << 106 << QByteArray::fromHex("006A07000102030405 00DD87") << true;
        QTest::newRow("query status") << 81 << QByteArray::fromHex("005106000102030405A6BB") << true;
        QTest::newRow("change state") << 108 << QByteArray::fromHex("006C080001020304050304") << false;
        // Code 4 yields function byte 0x6C, as change state does, but with the single byte 01
        // after the id.
        QTest::newRow("set online") << 4 << QByteArray::fromHex("006C0700010203040501") << false;
        QTest::newRow("write memory") << 110 << QByteArray::fromHex("006E0C000102030405030018010000") << false;
    }
    void lonRequest()
    {
        QFETCH(int, opCode);
        QFETCH(QByteArray, expected);
        QFETCH(bool, withCrc);
        FrameBuffer tx;
        QVERIFY(buildLonRequest(tx, quint8(opCode), kNid));
        const QByteArray frame = tx.bytes();
        if (withCrc) {
            QCOMPARE(frame, expected);
        } else {
            // For rows without a CRC, the frame must be exactly 2 bytes longer, and those 2 bytes
            // are checked low byte first against the bitwise reference.
            QCOMPARE(frame.size(), expected.size() + 2);
            QCOMPARE(frame.left(expected.size()), expected);
            QCOMPARE(quint16(quint8(frame.at(frame.size() - 2)) | quint8(frame.back()) << 8), bitwiseCrc(expected));
        }
    }

    void lonRequestRejectsUnknownCode()
    {
        FrameBuffer tx;
        // Length is preset to 3, so the check can show that a refused code leaves the buffer
        // untouched.
        tx.length = 3;
        QVERIFY(!buildLonRequest(tx, 16, kNid));
        QCOMPARE(tx.length, quint8(3));
    }

    void configLine_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("head");
        // Each head is 00 10, then a register number of index×10 in big-endian, then 00 0A and
        // 0x14; 0x14 = 20 is the line length and twice 0x0A.
        QTest::newRow("line 0") << 0 << QByteArray::fromHex("00100000000A14");
        QTest::newRow("line 1") << 1 << QByteArray::fromHex("0010000A000A14");
        QTest::newRow("line 26") << 26 << QByteArray::fromHex("00100104000A14");
        // 6554 × 10 = 65540, which wraps in 16 bits to 65540 − 65536 = 4.
        QTest::newRow("line 6554 wraps to register 4") << 6554 << QByteArray::fromHex("00100004000A14");
    }
    void configLine()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, head);
        // Twenty distinct bytes A0 to B3, so a shifted or dropped byte shows in the comparison.
        QByteArray line(20, '\0');
        for (int i = 0; i < 20; ++i)
            line[i] = char(0xA0 + i);
        FrameBuffer tx;
        buildConfigLine(tx, quint16(index), reinterpret_cast<const quint8 *>(line.constData()));
        const QByteArray frame = tx.bytes();
        // 29 bytes = 7 head + 20 line + 2 CRC.
        QCOMPARE(frame.size(), 29);
        QCOMPARE(frame.left(7), head);
        QCOMPARE(frame.mid(7, 20), line);
        QCOMPARE(quint16(quint8(frame.at(27)) | quint8(frame.at(28)) << 8), bitwiseCrc(frame.left(27)));
    }

    void checkFrame_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        QTest::newRow("probe") << QByteArray::fromHex("0004FFFF0001303F") << true;
        // The same CRC value in the wrong byte order fails the check.
        QTest::newRow("crc bytes swapped") << QByteArray::fromHex("0004FFFF00013F30") << false;
        QTest::newRow("data byte changed") << QByteArray::fromHex("0004FFFF0002303F") << false;
        QTest::newRow("restart") << QByteArray::fromHex("007E8190") << true;
        // Frames of zero or one byte fail, and so does a frame longer than 255 bytes, even though
        // it is all zeros.
        QTest::newRow("no bytes") << QByteArray() << false;
        QTest::newRow("one byte") << QByteArray::fromHex("00") << false;
        QTest::newRow("longer than 255") << QByteArray(300, '\0') << false;
    }
    void checkFrame()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QCOMPARE(::checkFrame(frame), ok);
    }

    void domainIdText_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        // Lengths 1 to 6 print that many leading bytes in upper-case hex; 0, or anything above 6,
        // prints twelve F digits instead.
        QTest::newRow("0") << 0 << "FFFFFFFFFFFF";
        QTest::newRow("1") << 1 << "A1";
        QTest::newRow("3") << 3 << "A1B2C3";
        QTest::newRow("6") << 6 << "A1B2C3D4E5F6";
        QTest::newRow("7") << 7 << "FFFFFFFFFFFF";
        QTest::newRow("255") << 255 << "FFFFFFFFFFFF";
    }
    void domainIdText()
    {
        QFETCH(int, length);
        QFETCH(QString, text);
        const quint8 domain[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
        QCOMPARE(::domainIdText(domain, quint8(length)), text);
    }

    void fieldTexts()
    {
        const quint8 pid[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
        // Program ids are upper-case hex pairs joined by colons, while neuron ids are printed
        // upper case with no separator.
        QCOMPARE(programIdText(pid), QStringLiteral("01:23:45:67:89:AB:CD:EF"));
        const quint8 nid[6] = {0x00, 0x0a, 0xbc, 0xde, 0xf0, 0x01};
        QCOMPARE(neuronIdText(nid), QStringLiteral("000ABCDEF001"));
        // The top bit is dropped, so 0x85 prints 5 and 0x7F prints 127, while a subnet prints the
        // whole byte in decimal.
        QCOMPARE(nodeText(0x85), QStringLiteral("5"));
        QCOMPARE(nodeText(0x7F), QStringLiteral("127"));
        QCOMPARE(subnetText(255), QStringLiteral("255"));
        QCOMPARE(versionText(0x12), QStringLiteral("1.2"));
        // The high nibble is printed in decimal, so 0xA0 gives 10.0.
        QCOMPARE(versionText(0xA0), QStringLiteral("10.0"));
    }

    void nodeState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("configured");
        QTest::newRow("0x04") << 0x04 << true;
        QTest::newRow("0x06") << 0x06 << true;
        QTest::newRow("0xF7") << 0xF7 << true;
        QTest::newRow("0x02") << 0x02 << false;
        QTest::newRow("0x03") << 0x03 << false;
        QTest::newRow("0x0C") << 0x0C << false;
    }
    void nodeState()
    {
        QFETCH(int, state);
        QFETCH(bool, configured);
        QCOMPARE(isNodeConfigured(quint8(state)), configured);
    }

    void exceptionName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        // Code 0 maps to an empty name rather than to UNKNOWN_EXCEPTION_0; codes 9 and up give the
        // decimal code.
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "ILLEGAL_FUNCTION";
        QTest::newRow("2") << 2 << "ILLEGAL_DATA_ADDRESS";
        QTest::newRow("3") << 3 << "ILLEGAL_DATA_VALUE";
        QTest::newRow("4") << 4 << "SLAVE_DEVICE_FAILURE";
        QTest::newRow("5") << 5 << "ACKNOWLEDGE";
        QTest::newRow("6") << 6 << "SLAVE_DEVICE_BUSY";
        QTest::newRow("7") << 7 << "NEGATIVE_ACKNOWLEDGE";
        QTest::newRow("8") << 8 << "MEMORY_PARITY_ERROR";
        QTest::newRow("9") << 9 << "UNKNOWN_EXCEPTION_9";
        QTest::newRow("255") << 255 << "UNKNOWN_EXCEPTION_255";
    }
    void exceptionName()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(::exceptionName(quint8(code)), name);
    }

    void neuronIdFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("written");
        // The id starts as EE EE EE EE EE EE so that bytes left alone show.
        QTest::newRow("upper case") << "0A0B0C0D0E0F" << QByteArray::fromHex("0A0B0C0D0E0F") << 6;
        QTest::newRow("lower case") << "0a0b0c0d0e0f" << QByteArray::fromHex("0A0B0C0D0E0F") << 6;
        // Reading stops at the first pair that is not hex; the return value counts the bytes
        // written, and the rest keep EE.
        QTest::newRow("stops at a non-hex digit") << "0102ZZ0405" << QByteArray::fromHex("0102EEEEEEEE") << 2;
        // A single digit left over at the end is not written.
        QTest::newRow("odd digit left over") << "01020" << QByteArray::fromHex("0102EEEEEEEE") << 2;
        QTest::newRow("empty") << "" << QByteArray::fromHex("EEEEEEEEEEEE") << 0;
        // At most 6 bytes are written, and any digits after them are ignored.
        QTest::newRow("extra digits ignored") << "0102030405060708" << QByteArray::fromHex("010203040506") << 6;
    }
    void neuronIdFromText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(int, written);
        NeuronId id;
        id.fill(0xEE);
        QCOMPARE(::neuronIdFromText(text, id), written);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(id.data()), 6), bytes);
    }

    void fullNeuronIdText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("full");
        // Only exactly 12 hex digits count as a full id, in either case; 11, 13 or a non-hex digit
        // fail.
        QTest::newRow("12 digits") << "00A1B2c3D4E5" << true;
        QTest::newRow("11 digits") << "00A1B2C3D4E" << false;
        QTest::newRow("13 digits") << "00A1B2C3D4E50" << false;
        QTest::newRow("non-hex") << "00A1B2C3D4EG" << false;
        QTest::newRow("blank") << "" << false;
    }
    void fullNeuronIdText()
    {
        QFETCH(QString, text);
        QFETCH(bool, full);
        QCOMPARE(isFullNeuronIdText(text), full);
    }

    void searchRatesAndTimeouts()
    {
        // This is the same table that expectedProbes uses in the engine tests: 100 ms for the
        // first six rates, then 200 and 400 ms.
        QCOMPARE(searchBaudRates(), (QList<qint32> {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200}));
        const QList<int> timeouts = {100, 100, 100, 100, 100, 100, 200, 400};
        for (int i = 0; i < SearchBaudCount; ++i)
            QCOMPARE(replyTimeoutMs(i), timeouts.at(i));
    }

    // The highest byte each reply kind reads, plus the CRC.
    void minimumReplyLength_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("length");
        // Each length is the highest byte read + 1 + 2 CRC bytes: byte 4 gives 7, and byte 16
        // gives 19.
        QTest::newRow("version, byte 4") << 4 << 7;
        QTest::newRow("service pin, byte 16") << 127 << 19;
        QTest::newRow("domain, byte 11") << 42 << 14;
        QTest::newRow("status, byte 14") << 49 << 17;
        // Acknowledgements need only 4 bytes: an address, a function byte and the CRC.
        QTest::newRow("line ack") << 16 << 4;
        QTest::newRow("write memory ack") << 46 << 4;
        QTest::newRow("change state ack") << 44 << 4;
        QTest::newRow("online ack") << 0 << 4;
        QTest::newRow("restart ack") << 126 << 4;
        // An unknown function gives 0, which the engine test treats as a frame to reject.
        QTest::newRow("unknown") << 99 << 0;
    }
    void minimumReplyLength()
    {
        QFETCH(int, function);
        QFETCH(int, length);
        QCOMPARE(::minimumReplyLength(quint8(function)), length);
    }

    void configRecordCount()
    {
        quint8 line[20] = {};
        // Only bytes 11 and 12 are set, and they are read big-endian as 0x0102.
        line[11] = 0x01;
        line[12] = 0x02;
        QCOMPARE(::configRecordCount(line), quint16(0x0102));
    }

    // Files present in the folder <dir>: site.prj with the site.dat Compile wrote beside it,
    // new.prj not yet compiled, old.dat, pump.xif. project is the project in the window.
    void dataFileDialogStart_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        // A file name is suggested only when a .dat file exists: for a .prj, the .dat of the same
        // base name beside it.
        QTest::newRow("project picked last") << "<dir>/site.prj"
                                             << ""
                                             << "<dir>"
                                             << "site.dat";
        QTest::newRow("project not yet compiled") << "<dir>/new.prj"
                                                  << ""
                                                  << "<dir>"
                                                  << "";
        QTest::newRow("data file picked last") << "<dir>/old.dat"
                                               << ""
                                               << "<dir>"
                                               << "old.dat";
        // With an .xif or nothing picked last, the folder is the home passed to fileDialogStart
        // plus Projects.
        QTest::newRow("xif picked last") << "<dir>/pump.xif"
                                         << ""
                                         << "/home/engineer/Projects"
                                         << "";
        QTest::newRow("nothing picked") << ""
                                        << ""
                                        << "/home/engineer/Projects"
                                        << "";
        // Opened as new.prj, saved and compiled as site.prj: the data file just written.
        QTest::newRow("project saved under another name") << "<dir>/new.prj"
                                                          << "<dir>/site.prj"
                                                          << "<dir>"
                                                          << "site.dat";
        // A project in the window with no .dat beside it yields to the last pick.
        QTest::newRow("project in the window not compiled") << "<dir>/old.dat"
                                                            << "<dir>/new.prj"
                                                            << "<dir>"
                                                            << "old.dat";
    }
    void dataFileDialogStart()
    {
        QFETCH(QString, last);
        QFETCH(QString, project);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        // The empty files are created so that the existence checks inside fileDialogStart find
        // them.
        for (const char *name : {"site.prj", "site.dat", "new.prj", "old.dat", "pump.xif"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The <dir> placeholder is replaced by the real temporary path in all three inputs.
        last.replace(QLatin1String("<dir>"), dir.path());
        project.replace(QLatin1String("<dir>"), dir.path());
        folder.replace(QLatin1String("<dir>"), dir.path());
        const FileDialogStart start =
            fileDialogStart(DialogFile::DataFile, last, QStringLiteral("/home/engineer"), project);
        QCOMPARE(start.folder, folder);
        QCOMPARE(start.fileName, fileName);
    }
};

QTEST_GUILESS_MAIN(TstLinkFraming)
#include "tst_link_framing.moc"
