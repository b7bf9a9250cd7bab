// "Reset KORVEX": the restart request at 115200 baud without a search, its repeats, and how it
// meets the other operations.

#include "link_rig.h"

#include <QTest>

class TstLinkRestart : public QObject
{
    Q_OBJECT
private slots:
    void restartAcknowledged()
    {
        LinkRig rig;
        rig.outlets.loadCfgEnabled = true;
        rig.outlets.discoverEnabled = true;
        // The request must still go out at 115200, as checked below, so the rate left on the port
        // is not what gets used.
        rig.port.rate = 1200; // whatever the port was left at
        ScriptedGateway gw(rig);
        // Only the exact restart frame gets a reply; any other frame, such as a version probe,
        // goes unanswered.
        gw.answer = [](const QByteArray &r) { return r == restartRequest() ? bareReply(126) : QByteArray(); };
        rig.link.restartGateway();
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Restart KORVEX ... "));
        // Starting a restart leaves both Load CFG and Discover enabled.
        QVERIFY(rig.outlets.loadCfgEnabled);
        QVERIFY(rig.outlets.discoverEnabled);
        // Nothing is sent during the first four steps of advance(); the request leaves at step 5,
        // as the next checks pin down.
        rig.advance(4);
        QVERIFY(rig.port.writes.isEmpty());
        rig.advance(1);
        QCOMPARE(rig.port.writes.size(), 1);
        QCOMPARE(rig.port.writes.first().bytes, QByteArray::fromHex("007E8190"));
        QCOMPARE(rig.port.writes.first().rate, 115200);
        // Once the reply is handled, the status shows the success text, it is reported as
        // information and not as an error, and the port is closed.
        rig.advance(30);
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("KORVEX has been successfully restarted"));
        QCOMPARE(rig.outlets.informations, QStringList {"KORVEX has been successfully restarted"});
        QVERIFY(!rig.port.opened);
        QVERIFY(rig.outlets.errors.isEmpty());
    }

    // A gateway that answers only at another rate is not searched for.
    void unansweredRestart()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        // The gateway answers only at 9600, so every request sent at 115200 is lost.
        gw.probeRate = 9600;
        rig.link.restartGateway();
        // Six transmissions at 5, 105, ..., 505 fit within 604 steps; the error is due 100 steps
        // after the last one.
        rig.advance(604);
        QCOMPARE(rig.port.writes.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(rig.port.writes.at(i).at, qint64(5 + 100 * i));
            QCOMPARE(rig.port.writes.at(i).bytes, restartRequest());
        }
        // There is no error yet at 604, because the last try still has one step of its wait left.
        QVERIFY(rig.outlets.errors.isEmpty());
        rig.advance(1);
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Loss of communication with the device KORVEX"));
        QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nLoss of communication with the device KORVEX"});
        QVERIFY(!rig.port.opened);
        // No version probe is sent, so a failed restart never falls back to searching other rates.
        QCOMPARE(rig.port.writesOf(versionProbe()), 0);
    }

    // Pressing Reset again while a restart is outstanding starts it afresh.
    void resetAgainRestartsRepeatCount()
    {
        LinkRig rig;
        rig.link.restartGateway();
        rig.advance(250); // transmissions at 5, 105, 205
        QCOMPARE(rig.port.writes.size(), 3);
        // A second restart sets the repeat count back to -1 instead of carrying on from three
        // tries.
        rig.link.restartGateway();
        QCOMPARE(rig.link.retryCount(), qint8(-1));
        // From 250 on, six new transmissions make nine in all, and the error arrives only at 855,
        // a full cycle after the second press.
        rig.advance(604);
        QCOMPARE(rig.port.writes.size(), 9);
        QVERIFY(rig.outlets.errors.isEmpty());
        rig.advance(1);
        QCOMPARE(rig.outlets.errors.size(), 1);
    }

    // Reset during a download takes the link over: no more lines, and "Load CFG" is given back.
    void resetDuringDownload()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        // Download lines get no acknowledgement, so the only one the gateway sees is the one
        // pushed by hand after the reset.
        gw.ackLines = false;
        QByteArray file(40, '\0');
        file[19] = char(0xAA);
        file[12] = 1;
        file[19] = char(0xA9);
        file[39] = char(0xAA);
        QFile out("reset.dat");
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        rig.outlets.dataFilePath = out.fileName();
        rig.link.startDownload();
        rig.advance(35);
        QVERIFY(rig.link.dataFileOpen());
        rig.link.restartGateway();
        QVERIFY(!rig.link.dataFileOpen());
        QVERIFY(rig.outlets.loadCfgEnabled);
        rig.port.push(lineAck(0));
        rig.advance(2000);
        int lines = 0;
        for (const Write &w : rig.port.writes)
            lines += w.bytes.size() == 29;
        QCOMPARE(lines, 1);
        // The reset still makes all six of its unanswered tries, even though a download was
        // running.
        QCOMPARE(rig.port.writesOf(restartRequest()), 6);
    }

    // A restart between discovery and commissioning closes the port; Commission then finds it closed.
    void restartBeforeCommission()
    {
        LinkRig rig;
        rig.project.deviceList.setCell(DevCol::DeviceName, 1, "Dev1");
        rig.project.deviceList.setCell(DevCol::NeuronId, 1, "000102030405");
        ScriptedGateway gw(rig);
        gw.answer = [](const QByteArray &r) { return r == restartRequest() ? bareReply(126) : QByteArray(); };
        rig.link.restartGateway();
        // By step 50 the restart has been acknowledged and the port closed.
        rig.advance(50);
        QVERIFY(!rig.port.opened);
        rig.link.startCommissioning();
        // Commissioning does not reopen the port; it reports the closed port by name.
        QCOMPARE(rig.outlets.errors, QStringList {"Serial port ttyS0 is not open"});
    }

    void exceptionToRestart()
    {
        LinkRig rig;
        ScriptedGateway gw(rig);
        // Every request is answered with an exception frame carrying exception code 1.
        gw.answer = [](const QByteArray &) { return exceptionFrame(254, 1); };
        rig.link.restartGateway();
        rig.advance(50);
        // The exception is reported as error E07 with the code's name, and the port is closed,
        // just as after a successful restart.
        QCOMPARE(rig.outlets.errors, QStringList {"#E07\r\nReceived exception code: ILLEGAL_FUNCTION"});
        QVERIFY(!rig.port.opened);
    }
};

QTEST_GUILESS_MAIN(TstLinkRestart)
#include "tst_link_restart.moc"
