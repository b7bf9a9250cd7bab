// Faults the fuzz targets and the fault drills found, each pinned down on its own. The fuzz inputs
// that found them are replayed by tst_fuzz_replay (fuzz/regressions/).

#include "build/data_file.h"
#include "link/link_rig.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "project/settings_file.h"
#include "project/text_codec.h"
#include "project/project_fixture.h"
#include "support/fake_outlets.h"

#include <QtTest>

class TstFindings : public QObject
{
    Q_OBJECT

private slots:
    void settingsSurviveSaving_data();
    void settingsSurviveSaving();
    void unpairedSurrogateIsAnError_data();
    void unpairedSurrogateIsAnError();
    void unpairedSurrogateLeavesProjectUnchanged();
    void strayAnswerDuringSearch_data();
    void strayAnswerDuringSearch();
    void strayAnswerWhileIdleChangesNothing();
    void joinedRepliesSplit_data();
    void joinedRepliesSplit();
    void lateAckJoinedToTheRepeatsAck();
    void staleReplyJoinedToTheVersionAnswer();
};

// Settings files that the INI reader misread, so that each save changed the file again:
// - a "[section" line without its "]": the keys after it went under a name spanning several lines,
//   written back one line longer on each save;
// - a NUL character: the reader stopped there, so the values after it read as defaults and the rest
//   of the file was dropped on save;
// - a section without a name or keys ("[]"): written as blank lines, which the next save dropped.
void TstFindings::settingsSurviveSaving_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("kept"); // lines that every save must keep
    QTest::addColumn<bool>("isMaster");    // "Is master" as read from ini
    QTest::newRow("open section between two keys")
        << QString("[Window]\r\nLeft=1\r\n[Colors\r\nRed=2\r\n") << QStringList {"Red=2", ";[Colors"} << false;
    QTest::newRow("open section indented by a tab")
        << QString("[Window]\r\n\t[Colors\r\nRed=2\r\n") << QStringList {"Red=2", ";\t[Colors"} << false;
    QTest::newRow("open section before our own")
        << QString("[Tool\r\nTop=3\r\n[MODBUS SETTINGS]\r\nIs master=1\r\n") << QStringList {"Top=3", ";[Tool"} << true;
    QTest::newRow("open section on the last line")
        << QString("[Window]\r\nLeft=1\r\n[Colors") << QStringList {"Left=1", ";[Colors"} << false;
    QTest::newRow("NUL character before our section")
        << QString::fromLatin1("[X]\r\nJunk=a\0b\r\n[MODBUS SETTINGS]\r\nIs master=1\r\n[Window]\r\nLeft=1\r\n", 65)
        << QStringList {"Left=1", QString("Junk=a\uFFFDb")} << true;
    QTest::newRow("section without a name")
        << QString("[]\r\n[Window]\r\nLeft=1\r\n") << QStringList {"Left=1"} << false;
}

void TstFindings::settingsSurviveSaving()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, kept);
    QFETCH(bool, isMaster);
    QCOMPARE(SettingsText::read(ini).modbus.isMaster, isMaster);
    StoredSettings settings = SettingsText::read(ini);
    settings.lon.gatewaySubnet = QStringLiteral("5");
    const QString once = SettingsText::write(ini, settings);
    const QString twice = SettingsText::write(once, settings);
    QCOMPARE(twice, once);
    QCOMPARE(SettingsText::read(once), settings);
    const QStringList lines = once.split(QLatin1String("\r\n"));
    for (const QString &line : kept)
        QVERIFY2(lines.contains(line), qPrintable(line + QLatin1String(" missing from:\n") + once));
    QVERIFY(!once.startsWith(QLatin1String("\r\n")));
}

// The UTF-16 decoder passed half a surrogate pair through; no file encoding can store it, so the
// next save wrote "?" in its place. Such a file is malformed, like bad UTF-8.
void TstFindings::unpairedSurrogateIsAnError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("high half alone, LE") << QByteArray("\xFF\xFE"
                                                       "a\0\r\0\n\0"
                                                       "\x70\xDB"
                                                       "_\0",
                                                       12)
                                         << "line 2: not valid UTF-16 text";
    QTest::newRow("low half alone, BE") << QByteArray("\xFE\xFF"
                                                      "\0a\0\n\0\n"
                                                      "\xDC\x00",
                                                      10)
                                        << "line 3: not valid UTF-16 text";
    QTest::newRow("high half at the end") << QByteArray("\xFF\xFE"
                                                        "\x3D\xD8",
                                                        4)
                                          << "line 1: not valid UTF-16 text";
}

void TstFindings::unpairedSurrogateIsAnError()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QString text;
    const std::optional<Error> fault = ProjectText::decode(bytes, text);
    QVERIFY(fault);
    QCOMPARE(fault->text(), error);
    // A whole pair is a character like any other.
    QVERIFY(!ProjectText::decode(QByteArray("\xFF\xFE"
                                            "\x3C\xD8\x21\xDF",
                                            6),
                                 text));
    QCOMPARE(text, QString::fromUtf8("\xF0\x9F\x8C\xA1"));
}

void TstFindings::unpairedSurrogateLeavesProjectUnchanged()
{
    QTemporaryDir dir;
    const QString prj = dir.filePath("hall.prj");
    Project saved = sampleProject();
    FakeOutlets outlets;
    ProjectFile::save(saved, prj, QString(), outlets);
    QVERIFY(writeBytes(dir.filePath("hall.sg2"),
                       QByteArray("\xFF\xFE"
                                  "x\0\r\0\n\0\x70\xDB",
                                  10)));

    Project open = sampleProject();
    open.deviceList.setCell(DevCol::DeviceName, 1, "open before");
    const Project before = open;
    try {
        ProjectFile::open(open, prj);
        QFAIL("the file opened");
    } catch (const FileError &e) {
        QVERIFY2(e.message().contains("hall.sg2\", line 2: not valid UTF-16 text"), qPrintable(e.message()));
    }
    QCOMPARE(projectDifference(open, before), QString());
}

// Answers to the requests of discovery, commissioning and restart were taken whenever they came. A
// late one arriving during a search sent requests of its own and left "Load CFG" disabled for good.
void TstFindings::strayAnswerDuringSearch_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("domain") << domainFrame("A1B2C3000000", 1, 2, 3);
    QTest::newRow("status") << statusFrame(0x02);
    QTest::newRow("write memory done") << bareReply(Fn::WriteMemoryAnswer);
    QTest::newRow("set node mode done") << bareReply(Fn::SetNodeModeAnswer);
    QTest::newRow("set online done") << bareReply(Fn::SetOnlineAnswer);
    QTest::newRow("restarted") << bareReply(Fn::Restart);
}

void TstFindings::strayAnswerDuringSearch()
{
    QFETCH(QByteArray, answer);
    LinkRig rig;
    rig.project.deviceList.setRow(1, {"U", "Valve", "", "0102030405A6", "", "", "", ""});
    rig.link.startDownload();
    rig.advance(3000); // half way through the rates
    rig.port.push(answer);
    rig.advance(10000);

    for (const Write &w : rig.port.writes)
        QCOMPARE(w.bytes, versionProbe());
    QCOMPARE(rig.port.writes.size(), 6 * 8);
    QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nThe device KORVEX was not detected"});
    QVERIFY(rig.outlets.loadCfgEnabled);
    QVERIFY(rig.link.isIdle());
}

void TstFindings::strayAnswerWhileIdleChangesNothing()
{
    LinkRig rig;
    rig.project.deviceList.setRow(1, {"", "Valve", "", "", "", "", "", ""});
    rig.link.restartGateway();
    rig.advance(10);
    rig.port.push(bareReply(Fn::Restart));
    rig.advance(50);
    QVERIFY(rig.link.isIdle());
    const qsizetype writes = rig.port.writes.size();

    // The port is opened again by hand (as after a discovery) and a status answer nobody asked for comes.
    QString error;
    QVERIFY(rig.port.open(error));
    rig.port.push(statusFrame(0x02));
    rig.advance(50);
    QCOMPARE(rig.project.deviceList.cell(DevCol::Mark, 1), QString());
    QVERIFY(!rig.outlets.commissionEnabled);
    QCOMPARE(rig.port.writes.size(), writes);
    QVERIFY(rig.link.isIdle());
}

// A gateway slow to answer a line answered it late and then answered its repeat at once: the two
// acknowledgements arrived less than 20 ms apart, as one block that failed the CRC check. With every
// other answer late this happened to every line until the link gave up (korvex-sim --late 2).
void TstFindings::joinedRepliesSplit_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("split");
    QTest::newRow("two acknowledgements") << lineAck(10) + lineAck(10) << 8;
    QTest::newRow("short answer, then a long one")
        << bareReply(Fn::SetNodeModeAnswer) + domainFrame("A1", 1, 2, 1) << 4;
    QTest::newRow("acknowledgement and noise") << lineAck(10) + QByteArray("\x55\xAA\x01\x02") << 0;
    QTest::newRow("noise and acknowledgement") << QByteArray("\x55\xAA\x01\x02") + lineAck(10) << 0;
    QTest::newRow("second frame for another address") << lineAck(10) + framed(QByteArray::fromHex("0110000A000A")) << 0;
    QTest::newRow("three acknowledgements") << lineAck(0) + lineAck(10) + lineAck(20) << 0;
    QTest::newRow("acknowledgement cut short") << lineAck(10) + lineAck(10).left(7) << 0;
}

void TstFindings::joinedRepliesSplit()
{
    QFETCH(QByteArray, block);
    QFETCH(int, split);
    QCOMPARE(int(::joinedRepliesSplit(block)), split);
}

void TstFindings::lateAckJoinedToTheRepeatsAck()
{
    LinkRig rig;
    ScriptedGateway gateway(rig);
    gateway.ackLines = false;
    QTemporaryDir dir;
    const QString data = dir.filePath("plant.dat");
    ConfigHeader header;
    header.bytes[12] = 2;
    sealDataLine(header.bytes);
    QList<RegisterRecord> records(2);
    for (RegisterRecord &r : records)
        sealDataLine(r.bytes);
    writeDataFile(data, header, records);
    rig.outlets.dataFilePath = data;
    rig.link.startDownload();
    rig.advance(40);
    QCOMPARE(rig.link.operation(), LinkOperation::DownloadLine);
    rig.advance(110); // line 0 goes again
    QCOMPARE(rig.port.writes.size(), 3);
    rig.port.push(lineAck(0) + lineAck(0)); // the late answer, and the answer to the repeat
    rig.advance(25);
    QCOMPARE(rig.link.lineIndex(), quint16(1));
    QCOMPARE(rig.port.writes.last().bytes.mid(2, 2), QByteArray::fromHex("000A"));
    QVERIFY(rig.outlets.errors.isEmpty());
}

// Found by fuzzing the first form of the split: the stale first reply armed the reply timeout, and the
// version answer behind it opened the wizard; the timer then went on probing behind the wizard.
void TstFindings::staleReplyJoinedToTheVersionAnswer()
{
    LinkRig rig;
    rig.project.deviceList.setRow(1, {"", "Valve", "", "", "", "", "", ""});
    rig.link.startDiscovery();
    rig.advance(10);
    rig.port.push(lineAck(0) + versionAnswer());
    rig.advance(25);
    QVERIFY(rig.outlets.wizardShown);
    QVERIFY(!rig.timer.isActive());
    const qsizetype probes = rig.port.writes.size();
    rig.advance(5000);
    QCOMPARE(rig.port.writes.size(), probes);
    rig.link.cancelDiscovery();
    QVERIFY(rig.link.isIdle());
}

QTEST_GUILESS_MAIN(TstFindings)
#include "tst_findings.moc"
