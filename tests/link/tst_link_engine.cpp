// The link engine: baud search, reply timing, frame delimiting and checking, repeats, exception
// replies, commands taking over, and a port that fails or disappears. All on a virtual clock.

#include "link_rig.h"

#include <QTest>

namespace {
// Which button a data row presses; rows store it as an int and cast it back with Start(start).
enum class Start { LoadCfg, Discover };

// Presses Load CFG or Discover, so one test body can check that both buttons run through the same
// baud search.
void click(LinkRig &rig, Start start)
{
    if (start == Start::LoadCfg)
        rig.link.startDownload();
    else
        rig.link.startDiscovery();
}

// Appends rows until the list has row + 1 of them, so the default row 1 needs at least two rows,
// then names that row; the discovery tests later expect the wizard label 'Dev1' from it.
void nameDevice(LinkRig &rig, int row = 1, const QString &name = QStringLiteral("Dev1"))
{
    while (rig.project.deviceList.rowCount() <= row)
        rig.project.deviceList.appendRow();
    rig.project.deviceList.setCell(DevCol::DeviceName, row, name);
}

// Times and rates of every probe of a whole failed search, from the timing table: 5 ms start,
// 6 probes per rate one reply timeout apart, the next rate's first probe at the give-up.
QList<QPair<qint64, qint32>> expectedProbes()
{
    // Fastest to slowest, the same order that searchBaudRates() returns in the framing tests.
    const QList<qint32> rates = {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200};
    const QList<int> timeouts = {100, 100, 100, 100, 100, 100, 200, 400};
    QList<QPair<qint64, qint32>> probes;
    // The first probe goes out 5 ms after the button is pressed.
    qint64 t = 5;
    for (int i = 0; i < 8; ++i) {
        for (int n = 0; n < 6; ++n) {
            probes.append({t, rates.at(i)});
            // Summing the table gives 6×6×100 + 6×200 + 6×400 = 7200 ms, so the last 1200 baud
            // probe is at 4805 ms and the give-up is at 5 + 7200 = 7205 ms.
            t += timeouts.at(i);
        }
    }
    // 48 entries: 8 rates times 6 probes each.
    return probes;
}
} // namespace

class TstLinkEngine : public QObject
{
    Q_OBJECT
private slots:
    void failedSearch_data()
    {
        QTest::addColumn<int>("start");
        QTest::newRow("Load CFG") << int(Start::LoadCfg);
        QTest::newRow("Discover") << int(Start::Discover);
    }
    void failedSearch()
    {
        QFETCH(int, start);
        LinkRig rig;
        nameDevice(rig);
        click(rig, Start(start));
        QVERIFY(rig.port.opened);
        QCOMPARE(rig.port.name, QStringLiteral("ttyS0"));
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Search KORVEX on 115200 baud"));
        // Only the pressed command's button is checked here; it is disabled while its search runs.
        QCOMPARE(start == int(Start::LoadCfg) ? rig.outlets.loadCfgEnabled : rig.outlets.discoverEnabled, false);

        // At 4 ms nothing has been sent yet; the first probe is due at 5 ms.
        rig.advance(4);
        QVERIFY(rig.port.writes.isEmpty());
        // Time is now 7204 ms, one ms short of the last 1200 baud reply timeout, so no error yet;
        // the next ms reaches 7205 and the search gives up.
        rig.advance(7204 - 4);
        QVERIFY(rig.outlets.errors.isEmpty());
        rig.advance(1);
        QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nThe device KORVEX was not detected"});

        const auto expected = expectedProbes();
        QCOMPARE(rig.port.writes.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // Every write is the same version probe; only its time and rate change from one probe
            // to the next.
            QCOMPARE(rig.port.writes.at(i).bytes, versionProbe());
            QCOMPARE(rig.port.writes.at(i).at, expected.at(i).first);
            QCOMPARE(rig.port.writes.at(i).rate, expected.at(i).second);
        }
        // A status line is shown for each rate, so 2400 baud appears among the texts while the
        // last one names 1200 baud.
        QVERIFY(rig.outlets.statusTexts.contains("Search KORVEX on 2400 baud"));
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Search KORVEX on 1200 baud"));
        // Giving up re-enables both buttons, closes the port and leaves the engine idle.
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(rig.outlets.discoverEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(rig.link.isIdle());
        // Ten more seconds bring no further probe, so the search does not restart on its own.
        rig.advance(10000);
        QCOMPARE(rig.port.writes.size(), expected.size());
    }

    void searchAfterFailureStartsAgainAtFastestRate()
    {
        LinkRig rig;
        rig.link.startDownload();
        // 8000 ms is past the 7205 ms give-up, so exactly one error has been shown.
        rig.advance(8000);
        QCOMPARE(rig.outlets.errors.size(), 1);
        // Clearing the recorded writes makes the new search's first probe the only entry.
        rig.port.writes.clear();
        rig.link.startDownload();
        // 5 ms after the second press, the new search has sent its first probe.
        rig.advance(5);
        QCOMPARE(rig.port.writes.size(), 1);
        QCOMPARE(rig.port.writes.first().rate, 115200);
        // The baud index is back to 0 as well as the rate, so the search does not continue from
        // 1200 baud.
        QCOMPARE(rig.link.baudIndex(), qint8(0));
    }

    void answerAtLowRateSwitchesTo115200()
    {
        LinkRig rig;
        nameDevice(rig);
        ScriptedGateway gw(rig);
        // The scripted gateway is set to answer only at 9600 baud.
        gw.probeRate = 9600;
        rig.link.startDiscovery();
        // 9600 is the fifth rate, so four rates of 6×100 ms pass first and its first probe goes at
        // 4×600 + 5 = 2405 ms; the last 30 ms leave room for the answer and the 20 ms of silence
        // that closes it.
        rig.advance(4 * 600 + 5 + 10 + 20);
        // The status names the rate that answered, but the port is then switched to 115200 and the
        // baud index reset to 0.
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Search KORVEX on 9600 baud-OK; Version: 1.2"));
        QCOMPARE(rig.port.rate, 115200);
        QCOMPARE(rig.link.baudIndex(), qint8(0));
        QVERIFY(rig.outlets.wizardShown);
        QCOMPARE(rig.outlets.wizardLabel, QStringLiteral("'Dev1'"));
    }

    // A reply ends after 20 ms of silence; a pause of 19 ms inside it does not split it.
    void replyEndsAfterTwentyMsSilence()
    {
        LinkRig rig;
        nameDevice(rig);
        rig.link.startDiscovery();
        // The probe goes out at 5 ms, and the answer is pushed in two parts from there.
        rig.advance(5);
        const QByteArray answer = versionAnswer(0x34);
        // The first 3 bytes arrive at 5 ms and the rest at 24 ms, after a 19 ms gap that does not
        // close the frame.
        rig.port.push(answer.left(3));
        rig.advance(19);
        rig.port.push(answer.mid(3));
        // At 43 ms only 19 ms of silence have followed the last byte, so the reply is still open.
        rig.advance(19);
        QVERIFY(!rig.outlets.wizardShown);
        // At 44 ms the silence reaches 20 ms, the frame closes and the version is read.
        rig.advance(1);
        QVERIFY(rig.outlets.wizardShown);
        // versionAnswer(0x34) shows as 3.4: the high nibble before the dot and the low nibble
        // after it, as versionText does.
        QVERIFY(rig.outlets.lastStatus().endsWith("-OK; Version: 3.4"));
    }

    // A gap of 20 ms cuts the reply in two frames that both fail the check; the probe is repeated at
    // its reply timeout, which neither frame puts off.
    void pauseOfTwentyMsSplitsReply()
    {
        LinkRig rig;
        nameDevice(rig);
        rig.link.startDiscovery();
        rig.advance(5);
        const QByteArray answer = versionAnswer();
        rig.port.push(answer.left(3));
        // Exactly 20 ms of silence closes the first 3-byte frame at 25 ms, before the rest
        // arrives.
        rig.advance(20);
        rig.port.push(answer.mid(3));
        // Time is now 104 ms, and both broken frames have passed without any repeat.
        rig.advance(79);
        QVERIFY(!rig.outlets.wizardShown);
        QCOMPARE(rig.port.writes.size(), 1);
        // At 105 ms, which is 5 + 100 (the 115200 reply timeout), the probe is sent again and the
        // retry count becomes 1.
        rig.advance(1);
        QCOMPARE(rig.port.writes.size(), 2);
        QCOMPARE(rig.link.retryCount(), qint8(1));
    }

    // Frames that must not be taken: each leaves the restart outstanding, so it is repeated at its
    // reply timeout (100 ms after the request), which the frame does not put off, and the port stays
    // open.
    void rejectedFrame_data()
    {
        QTest::addColumn<QByteArray>("frame");
        // Flipping the lowest bit of byte 2 leaves the length and address alone and breaks only
        // the CRC.
        QByteArray badCrc = bareReply(126);
        badCrc[2] = char(badCrc.at(2) ^ 0x01);
        QTest::newRow("bad crc") << badCrc;
        // Only the first byte differs from a good restart reply.
        QTest::newRow("address not 0") << framed(QByteArray::fromHex("017E"));
        QTest::newRow("unknown function") << bareReply(99);
        // framed("00") gives 3 bytes: an address and a CRC, with no function byte.
        QTest::newRow("too short for a function") << framed(QByteArray::fromHex("00"));
        // 0xFE is 126 + 128, the exception form of the restart function used in exceptionReply,
        // but the code byte after it is missing.
        QTest::newRow("exception too short for its code") << framed(QByteArray::fromHex("00FE"));
        // 0x90 is 16 + 128, an exception to function 16, while only the restart request is
        // outstanding.
        QTest::newRow("exception to another function") << exceptionFrame(0x90, 2);
        // 30 bytes and a valid CRC fill the buffer exactly; one byte more overflows it.
        QByteArray full = framed(QByteArray::fromHex("007E") + QByteArray(28, '\x55'));
        // The appended zero makes the frame 33 bytes long.
        QTest::newRow("beyond the receive buffer") << full + QByteArray(1, '\0');
    }
    void rejectedFrame()
    {
        QFETCH(QByteArray, frame);
        LinkRig rig;
        // The restart request goes out at 5 ms, and its reply timeout runs out at 105 ms.
        rig.link.restartGateway();
        rig.advance(5);
        QCOMPARE(rig.port.writes.size(), 1);
        // The frame arrives at 15 ms and closes 20 ms later at 35 ms, well before the timeout.
        rig.port.pushLater(10, frame);
        // At 104 ms there is still no repeat, because the rejected frame neither ended nor
        // restarted the timeout.
        rig.advance(99);
        QCOMPARE(rig.port.writes.size(), 1);
        rig.advance(1);
        QCOMPARE(rig.port.writes.size(), 2);
        QCOMPARE(rig.port.writes.last().bytes, restartRequest());
        // Rejection is silent: the port stays open and no message of either kind is shown.
        QVERIFY(rig.port.opened);
        QVERIFY(rig.outlets.informations.isEmpty());
        QVERIFY(rig.outlets.errors.isEmpty());
    }

    // The same 32 bytes without the extra byte are a good restart answer.
    void frameFillingTheBufferExactlyIsTaken()
    {
        LinkRig rig;
        rig.link.restartGateway();
        rig.advance(5);
        // The frame arrives at 15 ms and its 20 ms of silence end at 35 ms, exactly where the 30
        // ms advance stops.
        rig.port.pushLater(10, framed(QByteArray::fromHex("007E") + QByteArray(28, '\x55')));
        rig.advance(30);
        QCOMPARE(rig.outlets.informations, QStringList {"KORVEX has been successfully restarted"});
    }

    // An unknown frame on every transmission: the operation still ends by its repeat limit.
    void unknownFramesEndByRepeatLimit()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        // Every request is answered with function 99, for which minimumReplyLength returns 0.
        gw.answer = [](const QByteArray &) { return bareReply(99); };
        rig.link.restartGateway();
        // 5000 ms is far more than six transmissions need at a 100 ms reply timeout.
        rig.advance(5000);
        // The first transmission plus its repeats make six in all, and then the operation stops.
        QCOMPARE(rig.port.writesOf(restartRequest()), 6);
        QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nLoss of communication with the device KORVEX"});
        // After the loss of communication the port is closed.
        QVERIFY(!rig.port.opened);
    }

    void shortVersionAnswerIsNotRead()
    {
        LinkRig rig;
        nameDevice(rig);
        rig.link.startDiscovery();
        rig.advance(5);
        // A version reply must be 7 bytes long (minimumReplyLength(4)), so this 6-byte frame is
        // refused.
        rig.port.push(framed(QByteArray::fromHex("00040200"))); // 6 bytes: no byte 4
        // At 105 ms the probe is repeated, and the status has no -OK suffix.
        rig.advance(100);
        QVERIFY(!rig.outlets.wizardShown);
        QCOMPARE(rig.port.writes.size(), 2);
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Search KORVEX on 115200 baud"));
    }

    // An exception to the probe matches no request in the transmit buffer and is dropped.
    void exceptionToProbeIsDropped()
    {
        LinkRig rig;
        rig.link.startDownload();
        rig.advance(5);
        // 0x84 is 4 + 128, the exception form of the probe's function 4.
        rig.port.push(exceptionFrame(0x84, 2));
        // At 105 ms the probe has been repeated and no error has been shown.
        rig.advance(100);
        QVERIFY(rig.outlets.errors.isEmpty());
        QCOMPARE(rig.port.writes.size(), 2);
    }

    void exceptionReply_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("2") << 2 << "#E07\r\nReceived exception code: ILLEGAL_DATA_ADDRESS";
        QTest::newRow("8") << 8 << "#E07\r\nReceived exception code: MEMORY_PARITY_ERROR";
        QTest::newRow("0") << 0 << "#E07\r\nReceived exception code: ";
        QTest::newRow("9") << 9 << "#E07\r\nReceived exception code: UNKNOWN_EXCEPTION_9";
        QTest::newRow("200") << 200 << "#E07\r\nReceived exception code: UNKNOWN_EXCEPTION_200";
    }
    void exceptionReply()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        LinkRig rig;
        // Both buttons are cleared first, so the test can see the exception reply enable them
        // again.
        rig.outlets.loadCfgEnabled = false;
        rig.outlets.discoverEnabled = false;
        ScriptedGateway gw(rig);
        // 126 + 128 is the exception form of the restart function 126, so it matches the
        // outstanding request.
        gw.answer = [code](const QByteArray &) { return exceptionFrame(126 + 128, quint8(code)); };
        rig.link.restartGateway();
        // 50 ms is enough for the scripted reply to arrive and for its 20 ms of silence to pass.
        rig.advance(50);
        // Code 0 gives an empty name, and codes above 8 give UNKNOWN_EXCEPTION_ followed by the
        // decimal code, as exceptionName does.
        QCOMPARE(rig.outlets.errors, QStringList {message});
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(rig.outlets.discoverEnabled);
        QVERIFY(!rig.port.opened);
        QVERIFY(rig.link.isIdle());
        // The exception ends the operation outright: over 5 s no repeat is sent and the write
        // count stays at one.
        rig.advance(5000);
        QCOMPARE(rig.port.writes.size(), 1);
    }

    void noPortSelected_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("Load CFG") << 0;
        QTest::newRow("Discover") << 1;
        QTest::newRow("Reset") << 2;
    }
    void noPortSelected()
    {
        QFETCH(int, command);
        LinkRig rig;
        nameDevice(rig);
        // An empty port name in the outlets means that no port is selected.
        rig.outlets.portName.clear();
        if (command == 0)
            rig.link.startDownload();
        else if (command == 1)
            rig.link.startDiscovery();
        else
            rig.link.restartGateway();
        // Each command is refused before the port is opened, with the same #E04 text.
        QCOMPARE(rig.outlets.errors, QStringList {"#E04\r\nSelect a serial port"});
        QCOMPARE(rig.port.openCount, 0);
        // The refusal leaves both buttons enabled and sends nothing later.
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(rig.outlets.discoverEnabled);
        rig.advance(1000);
        QVERIFY(rig.port.writes.isEmpty());
    }

    // A refused command leaves a running operation alone.
    void refusedCommandKeepsRunningOperation()
    {
        LinkRig rig;
        rig.link.startDownload();
        // By 5 ms the Load CFG search is running and has sent its first probe.
        rig.advance(5);
        rig.outlets.portName.clear();
        rig.link.restartGateway();
        // Load CFG stays disabled and the search stays current, and its repeat still comes at 105
        // ms.
        QVERIFY(!rig.outlets.loadCfgEnabled);
        QCOMPARE(rig.link.operation(), LinkOperation::SearchForDownload);
        rig.advance(100);
        QCOMPARE(rig.port.writes.size(), 2);
    }

    // The adapter's reason is shown as it is (it names the port and, for permissions, the remedy).
    void portCannotBeOpened()
    {
        LinkRig rig;
        // The error list must hold exactly this text, with no #E code in front of it.
        rig.port.openError =
            QStringLiteral("Permission denied opening /dev/ttyS0. Add your user to the group that owns the device "
                           "(usually dialout) and log in again.");
        rig.link.startDownload();
        QCOMPARE(rig.outlets.errors, QStringList {rig.port.openError});
        QVERIFY(rig.outlets.loadCfgEnabled);
        // A failed open leaves the engine idle, and nothing is written afterwards.
        QVERIFY(rig.link.isIdle());
        rig.advance(1000);
        QVERIFY(rig.port.writes.isEmpty());
    }

    void otherPortIsReopened()
    {
        LinkRig rig;
        // The default port name is ttyS0, as failedSearch checks.
        rig.link.restartGateway();
        QCOMPARE(rig.port.openCount, 1);
        // The port is reopened only when the name in the outlets differs from the open one.
        rig.link.restartGateway(); // same port: stays open
        QCOMPARE(rig.port.openCount, 1);
        QCOMPARE(rig.port.closeCount, 0);
        // A new port name makes the next command close the old port before it opens the new one.
        rig.outlets.portName = QStringLiteral("ttyUSB0");
        rig.link.restartGateway();
        QCOMPARE(rig.port.closeCount, 1);
        QCOMPARE(rig.port.openCount, 2);
        QCOMPARE(rig.port.name, QStringLiteral("ttyUSB0"));
    }

    void portGoneDuringSearch_data()
    {
        QTest::addColumn<int>("start");
        QTest::newRow("Load CFG") << int(Start::LoadCfg);
        QTest::newRow("Discover") << int(Start::Discover);
    }
    void portGoneDuringSearch()
    {
        QFETCH(int, start);
        LinkRig rig;
        nameDevice(rig);
        click(rig, Start(start));
        // By 150 ms two probes have gone out, at 5 and 105 ms.
        rig.advance(150);
        // The test calls the listener that the engine registered with the port, just as the port
        // does when it disappears.
        rig.port.listener->onPortGone(QStringLiteral("The device was unplugged."));
        // The message joins the open port's name and the reason the port gave.
        QCOMPARE(rig.outlets.errors,
                 QStringList {"#E06\r\nThe serial port ttyS0 is no longer available. The device was unplugged."});
        QVERIFY(!rig.port.opened);
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(rig.outlets.discoverEnabled);
        QVERIFY(rig.link.isIdle());
        // After the port is gone no timer is left running: no writes and no second error over ten
        // seconds.
        const int writes = rig.port.writes.size();
        rig.advance(10000);
        QCOMPARE(rig.port.writes.size(), writes);
        QCOMPARE(rig.outlets.errors.size(), 1);
    }

    void portGoneWhileIdleClosesQuietly()
    {
        LinkRig rig;
        nameDevice(rig);
        rig.link.startDiscovery();
        rig.advance(5);
        rig.port.push(versionAnswer());
        // The reply pushed at 5 ms is read at 25 ms, after 20 ms of silence, which shows the
        // wizard.
        rig.advance(20);
        // Cancelling ends discovery but leaves the port open, so the later loss finds an open
        // port.
        rig.link.cancelDiscovery();
        QVERIFY(rig.port.opened);
        rig.port.listener->onPortGone(QStringLiteral("gone"));
        QVERIFY(!rig.port.opened);
        // With no operation running, losing the port closes it and shows no error.
        QVERIFY(rig.outlets.errors.isEmpty());
    }

    // A command that starts while another runs gives back what the earlier one held.
    void commandEndsRunningSearch_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second"); // 0 Load CFG, 1 Discover, 2 Reset
        QTest::newRow("Reset during Load CFG search") << 0 << 2;
        QTest::newRow("Discover during Load CFG search") << 0 << 1;
        QTest::newRow("Load CFG during Discover search") << 1 << 0;
        QTest::newRow("Reset during Discover search") << 1 << 2;
    }
    void commandEndsRunningSearch()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        LinkRig rig;
        nameDevice(rig);
        // Maps the row codes 0, 1 and 2 to the three commands, as noPortSelected does.
        auto run = [&](int c) {
            if (c == 0)
                rig.link.startDownload();
            else if (c == 1)
                rig.link.startDiscovery();
            else
                rig.link.restartGateway();
        };
        run(first);
        // At 250 ms the first search has sent probes at 5, 105 and 205 ms.
        rig.advance(250);
        run(second);
        // The second command disables only its own button; Reset disables neither, so after Reset
        // both read true.
        QCOMPARE(rig.outlets.loadCfgEnabled, second != 0);
        QCOMPARE(rig.outlets.discoverEnabled, second != 1);
        // The retry count is -1 and the baud index 0, the state of a fresh operation rather than
        // one left over from the first search.
        QCOMPARE(rig.link.retryCount(), qint8(-1));
        QCOMPARE(rig.link.baudIndex(), qint8(0));
        // 5 ms after the second command, its first request is the latest write.
        rig.advance(5);
        QCOMPARE(rig.port.writes.last().bytes, second == 2 ? restartRequest() : versionProbe());
        // The port name is the same, so the second command reuses the open port.
        QCOMPARE(rig.port.openCount, 1);
    }

    void portNamesAreSorted()
    {
        LinkRig rig;
        // Each entry pairs a name with a description, and one description is empty.
        rig.port.ports = {{"ttyUSB0", "FT232R"}, {"ttyACM0", ""}, {"ttyS0", "16550A"}};
        // Only the names come back, in sorted order.
        QCOMPARE(rig.link.portNames(), (QStringList {"ttyACM0", "ttyS0", "ttyUSB0"}));
    }
};

QTEST_GUILESS_MAIN(TstLinkEngine)
#include "tst_link_engine.moc"
