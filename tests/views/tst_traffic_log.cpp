// The serial traffic log: each frame's short reading, the limit of frames kept, the text that Copy
// and Save give, and the table a view shows of it.
#include "link/framing.h"
#include "views/traffic_log.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Registers the enum with Qt's meta-type system, which QTest::addColumn and QFETCH need to carry
// it in data rows.
Q_DECLARE_METATYPE(TrafficDirection)

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A reply as the gateway sends it: the bytes given, then their CRC.
QByteArray reply(const char *text)
{
    // appendCrc adds the checksum bytes after the payload; 00 04 02 00 12 gains 04 FD, as the
    // expected Copy text shows.
    QByteArray frame = hex(text);
    appendCrc(frame);
    return frame;
}

// A frame that tells which one it is.
QByteArray numbered(int i)
{
    // Writes i in hex, pads it to eight digits and decodes that into four bytes, so i = 26 gives
    // 00 00 00 1A and each count below 2^32 gives distinct bytes.
    return QByteArray::fromHex(QByteArray::number(i, 16).rightJustified(8, '0'));
}

TrafficFrame frameAt(int second, TrafficDirection direction, const QByteArray &bytes)
{
    // Every frame falls on one fixed day at 10:00:00 plus the given seconds; callers pass i % 60
    // to stay within that minute, and only the time appears in the log text.
    return {QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0).addSecs(second)), direction, bytes};
}
} // namespace

class TstTrafficLog : public QObject
{
    Q_OBJECT
private slots:
    void describesFrames_data();
    void describesFrames();
    void keepsTheLastFramesOnly();
    void textIsOneTabSeparatedLinePerFrame();
    void modelShowsTheLogAsOfTheLastRefresh();
};

void TstTrafficLog::describesFrames_data()
{
    const auto sent = TrafficDirection::Sent;
    const auto received = TrafficDirection::Received;
    QTest::addColumn<TrafficDirection>("direction");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoding");

    // Requests, byte for byte as the gateway's documentation gives them.
    QTest::newRow("version probe") << sent << hex("0004FFFF0001303F") << "Version probe, CRC good";
    QTest::newRow("restart") << sent << hex("007E8190") << "Restart, CRC good";
    QTest::newRow("query domain") << sent << hex("006A0700010203040500DD87")
                                  << "Query Domain to 000102030405, CRC good";
    QTest::newRow("query status") << sent << hex("005106000102030405A6BB") << "Query Status to 000102030405, CRC good";
    // Only the last CRC byte differs from the row above, which turns the verdict to bad while the
    // rest of the reading stays the same.
    QTest::newRow("query status, CRC broken")
        << sent << hex("005106000102030405A6BC") << "Query Status to 000102030405, CRC bad";
    // A configuration line request carries 20 data bytes after its header; the acknowledgement
    // below that echoes the same header reads as the same line.
    QByteArray line26 = hex("00100104000A14") + QByteArray(20, '\x01');
    appendCrc(line26);
    QTest::newRow("configuration line 26") << sent << line26 << "Configuration line 26, CRC good";
    // The three LON requests share one buffer and one device, whose ID is printed as twelve hex
    // digits after "to".
    FrameBuffer tx;
    const NeuronId device {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    buildLonRequest(tx, LonOp::ChangeState, device);
    QTest::newRow("change state") << sent << tx.bytes() << "Set Node Mode: configured to 0A1B2C3D4E5F, CRC good";
    buildLonRequest(tx, LonOp::SetOnline, device);
    QTest::newRow("set online") << sent << tx.bytes() << "Set Node Mode: online to 0A1B2C3D4E5F, CRC good";
    buildLonRequest(tx, LonOp::WriteMemory, device);
    QTest::newRow("write memory") << sent << tx.bytes() << "Write Memory to 0A1B2C3D4E5F, CRC good";

    // Replies.
    QTest::newRow("version answer") << received << reply("0004020012") << "Version answer 1.2, CRC good";
    // When the version bytes are missing, the reading drops the number rather than failing, and
    // the CRC is still good because reply appends one.
    QTest::newRow("version answer cut short") << received << reply("000402") << "Version answer, CRC good";
    QTest::newRow("line acknowledged") << received << reply("00100104000A") << "Line 26 acknowledged, CRC good";
    // With only the address and function bytes there is no line to echo, so the reading falls back
    // to a generic acknowledgement.
    QTest::newRow("acknowledgement without echo")
        << received << reply("0010") << "Configuration line acknowledged, CRC good";
    QTest::newRow("service pin") << received << reply("007F100A1B2C3D4E5F9000010203040A0B")
                                 << "Service pin: NID 0A1B2C3D4E5F, PID 90:00:01:02:03:04:0A:0B, CRC good";
    QTest::newRow("domain answer, length 3")
        << received << reply("002A0FA1B2C3000000178503") << "Domain answer: domain A1B2C3, subnet 23, node 5, CRC good";
    // The two status rows differ only in their last data byte: 02 reads as not configured and 04
    // as configured.
    QTest::newRow("status, not configured") << received
                                            << reply("00310F"
                                                     "000000000000000000000002")
                                            << "Status answer: not configured, CRC good";
    QTest::newRow("status, configured") << received
                                        << reply("00310F"
                                                 "000000000000000000000004")
                                        << "Status answer: configured, CRC good";
    QTest::newRow("set online done") << received << reply("0000") << "Set online done, CRC good";
    // Exception replies carry the function code with its top bit set, so 0x90 reads as function
    // 16, 0xFE as 126 and 0xD1 as 81; code 2 has a name, 0 is printed as a number and 9 as
    // UNKNOWN_EXCEPTION_9.
    QTest::newRow("exception to a line") << received << reply("009002")
                                         << "Exception to function 16: ILLEGAL_DATA_ADDRESS, CRC good";
    QTest::newRow("exception code 0") << received << reply("00FE00") << "Exception to function 126: code 0, CRC good";
    QTest::newRow("exception code 9") << received << reply("00D109")
                                      << "Exception to function 81: UNKNOWN_EXCEPTION_9, CRC good";
    QTest::newRow("other address") << received << reply("051000")
                                   << "address 5: Configuration line acknowledged, CRC good";
    QTest::newRow("unknown function") << received << reply("0033") << "Function 51, CRC good";
    // Bytes that match no frame, down to a single byte, are counted as a fragment, and their CRC
    // is reported bad.
    QTest::newRow("noise") << received << hex("5AA5C3") << "Fragment of 3 byte(s), CRC bad";
    QTest::newRow("one byte") << received << hex("00") << "Fragment of 1 byte(s), CRC bad";
}

void TstTrafficLog::describesFrames()
{
    QFETCH(TrafficDirection, direction);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoding);
    QCOMPARE(describeFrame(direction, bytes), decoding);
}

void TstTrafficLog::keepsTheLastFramesOnly()
{
    TrafficLog log;
    // Appending MaxFrames plus three frames must push out exactly the first three, and those three
    // are counted as dropped.
    const int extra = 3;
    for (int i = 0; i < TrafficLog::MaxFrames + extra; ++i)
        log.append(frameAt(i % 60, TrafficDirection::Received, numbered(i)));
    QCOMPARE(log.frameCount(), TrafficLog::MaxFrames);
    QCOMPARE(log.droppedCount(), qint64(extra));
    // The oldest left is the first one not dropped; the newest is the last appended.
    QCOMPARE(log.frame(0).bytes, numbered(extra));
    QCOMPARE(log.frame(TrafficLog::MaxFrames - 1).bytes, numbered(TrafficLog::MaxFrames + extra - 1));
    // Each kept frame gives one line, and every line, the last included, ends in a newline.
    QCOMPARE(log.text().count(QLatin1Char('\n')), TrafficLog::MaxFrames);

    log.clear();
    QCOMPARE(log.frameCount(), 0);
    QCOMPARE(log.droppedCount(), qint64(0));
    QCOMPARE(log.text(), QString());
}

void TstTrafficLog::textIsOneTabSeparatedLinePerFrame()
{
    TrafficLog log;
    // Each line is the time with milliseconds, TX or RX, the bytes as upper-case hex pairs split
    // by blanks, and the reading, all separated by tabs.
    log.append(frameAt(0, TrafficDirection::Sent, versionProbe()));
    log.append(frameAt(1, TrafficDirection::Received, reply("0004020012")));
    QCOMPARE(log.text(),
             QStringLiteral("10:00:00.000\tTX\t00 04 FF FF 00 01 30 3F\tVersion probe, CRC good\n"
                            "10:00:01.000\tRX\t00 04 02 00 12 04 FD\tVersion answer 1.2, CRC good\n"));
    TrafficModel model(log);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, TrafficModel::TimeCol).data().toString(), QStringLiteral("10:00:01.000"));
    QCOMPARE(model.index(1, TrafficModel::DirectionCol).data().toString(), QStringLiteral("RX"));
    QCOMPARE(model.index(1, TrafficModel::BytesCol).data().toString(), QStringLiteral("00 04 02 00 12 04 FD"));
    QCOMPARE(model.index(1, TrafficModel::DecodingCol).data().toString(),
             QStringLiteral("Version answer 1.2, CRC good"));
}

void TstTrafficLog::modelShowsTheLogAsOfTheLastRefresh()
{
    TrafficLog log;
    TrafficModel model(log);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto bytesAt = [&model](int row) { return model.index(row, TrafficModel::BytesCol).data().toString(); };

    for (int i = 0; i < 3; ++i)
        log.append(frameAt(i, TrafficDirection::Sent, numbered(i)));
    // The model does not follow appends on its own; rows appear only after refresh.
    QCOMPARE(model.rowCount(), 0);
    model.refresh();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(bytesAt(2), hexText(numbered(2)));

    // Two more beyond the limit than it keeps: what was shown is all gone.
    const int burst = TrafficLog::MaxFrames + 2;
    for (int i = 3; i < 3 + burst; ++i)
        log.append(frameAt(i % 60, TrafficDirection::Sent, numbered(i)));
    // Until the refresh a row whose frame was dropped shows nothing rather than another frame.
    QCOMPARE(bytesAt(0), QString());
    model.refresh();
    QCOMPARE(model.rowCount(), TrafficLog::MaxFrames);
    QCOMPARE(bytesAt(0), hexText(numbered(5)));

    // A few more: the oldest rows leave, the new ones come in at the end.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Three more push out numbered(5) to numbered(7); refresh reports them as one removal of three
    // rows and the newcomers as one insertion, leaving numbered(8) first and numbered(5 + burst)
    // last.
    for (int i = 3 + burst; i < 6 + burst; ++i)
        log.append(frameAt(0, TrafficDirection::Received, numbered(i)));
    model.refresh();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(2).toInt() - removed.first().at(1).toInt() + 1, 3);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.rowCount(), TrafficLog::MaxFrames);
    QCOMPARE(bytesAt(0), hexText(numbered(8)));
    QCOMPARE(bytesAt(TrafficLog::MaxFrames - 1), hexText(numbered(5 + burst)));

    // After clear and refresh the model is empty, and the next frame appended shows again at row
    // 0.
    log.clear();
    model.refresh();
    QCOMPARE(model.rowCount(), 0);
    log.append(frameAt(0, TrafficDirection::Sent, versionProbe()));
    model.refresh();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(bytesAt(0), hexText(versionProbe()));
}

QTEST_MAIN(TstTrafficLog)
#include "tst_traffic_log.moc"
