// "Discover" and "Commission": the wizard, the service-pin message, the Program ID check, domain
// and status queries, the "U" mark, and the three commissioning requests.

#include "link_rig.h"

#include <QTest>

namespace {
// The Neuron ID every service-pin frame here carries; discovery is expected to copy it into the
// NeuronId cell unchanged.
const char *kNid = "000102030405";
// The Program ID as the service-pin frame carries it; kPidText is the form the PID cell must then
// hold, compared as exact text, so a case-only difference still counts as a mismatch in
// programIdCheck.
const char *kPid = "0123456789ABCDEF";
const QString kPidText = QStringLiteral("01:23:45:67:89:AB:CD:EF");
// Requests to Neuron ID 000102030405, as the protocol tables give them.
const QByteArray kQueryDomain = QByteArray::fromHex("006A0700010203040500DD87");
// The status query that must follow the domain query as the next write of a discovery.
const QByteArray kQueryStatus = QByteArray::fromHex("005106000102030405A6BB");

// A gateway whose LON device answers every request at once (domain 2C, subnet 3, node 5).
struct DeviceGateway : ScriptedGateway
{
    // State 0x02 is what nodeState shows to leave the "U" mark and enable Commission; other states
    // let that test drive the mark the other way.
    explicit DeviceGateway(LinkRig &linkRig, quint8 state = 0x02)
        : ScriptedGateway(linkRig)
    {
        // Picks the reply by the request's second byte, its function code; `state` is captured by
        // value so the lambda outlives the constructor's argument, and any other code gets an
        // empty frame.
        answer = [state](const QByteArray &request) -> QByteArray {
            switch (quint8(request.at(1))) {
            case 0x6A:
                return domainFrame("2C0000000000", 3, 0x85, 1);
            case 0x51:
                return statusFrame(state);
            case 0x6E:
                return bareReply(46);
            case 0x6C:
                // Commissioning sends two requests with this code; their length tells them apart,
                // 13 bytes getting one answer code and any other length the other.
                return bareReply(request.size() == 13 ? 44 : 0);
            default:
                return {};
            }
        };
    }
};

// Appends empty rows until `row` exists, so row 1 can be filled on a fresh project; empty pid and
// nid stand for cells with no value yet, which programIdCheck shows raise no PID warning.
void addDevice(LinkRig &rig, int row, const QString &name, const QString &pid = {}, const QString &nid = {})
{
    while (rig.project.deviceList.rowCount() <= row)
        rig.project.deviceList.appendRow();
    rig.project.deviceList.setCell(DevCol::DeviceName, row, name);
    rig.project.deviceList.setCell(DevCol::ProgramId, row, pid);
    rig.project.deviceList.setCell(DevCol::NeuronId, row, nid);
}

// Discover on row 1 up to the wizard waiting for the service pin.
void upToWizard(LinkRig &rig)
{
    // Starts from the current row; the tests rely on that being row 1 unless they set it, as
    // blankRowIsRefused does.
    rig.link.startDiscovery();
    // 35 ms of virtual time lets the probe go out and the gateway's version answer arrive and open
    // the wizard; a failed QVERIFY only leaves this helper, so the calling test goes on after
    // recording it.
    rig.advance(35);
    QVERIFY(rig.outlets.wizardShown);
}

// Row 1 by default, the row each discovery here works on.
QString devCell(const LinkRig &rig, int col, int row = 1)
{
    return rig.project.deviceList.cell(col, row);
}

// Counts written frames whose byte 1 equals `function`, each match adding 1; it reads byte 1 of
// every write, so each frame written must be at least two bytes long.
int writesOf(const LinkRig &rig, quint8 function)
{
    int n = 0;
    for (const Write &w : rig.port.writes)
        n += quint8(w.bytes.at(1)) == function;
    return n;
}
} // namespace

class TstLinkDiscovery : public QObject
{
    Q_OBJECT
private slots:
    // Rows that cannot be discovered: no name, a name of blanks only, row 0, and row 5, which does
    // not exist once addDevice has grown the list to rows 0 and 1.
    void blankRowIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row");
        QTest::newRow("empty row") << "" << 1;
        QTest::newRow("only blanks") << "  \t" << 1;
        QTest::newRow("no current row") << "Dev1" << 0;
        QTest::newRow("row past the end") << "Dev1" << 5;
    }
    void blankRowIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(int, row);
        LinkRig rig;
        addDevice(rig, 1, name);
        rig.outlets.currentRow = row;
        rig.link.startDiscovery();
        QCOMPARE(rig.outlets.errors, QStringList {"#E04\r\nYou need to assign a name to the device"});
        // The refusal comes before the port is touched: it is never opened and Discover stays
        // enabled.
        QCOMPARE(rig.port.openCount, 0);
        QVERIFY(rig.outlets.discoverEnabled);
    }

    void discovery()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        DeviceGateway gw(rig);
        upToWizard(rig);
        QCOMPARE(rig.outlets.wizardLabel, QStringLiteral("'Dev1'"));
        QVERIFY(!rig.outlets.discoverEnabled);

        // The wizard waits with no timer: nothing is repeated however long it takes.
        const int probes = rig.port.writes.size();
        // A full minute with the wizard up must send nothing and leave the link busy.
        rig.advance(60000);
        QCOMPARE(rig.port.writes.size(), probes);
        QVERIFY(!rig.link.isIdle());

        // The 20 ms that follow are the silence that ends the frame, after which the pin is taken:
        // one beep, the wizard closed and the domain query out as the first write after the
        // probes.
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(20);
        QCOMPARE(rig.outlets.beeps, 1);
        QVERIFY(!rig.outlets.wizardShown);
        QVERIFY(rig.outlets.discoverEnabled);
        QCOMPARE(rig.port.writes.at(probes).bytes, kQueryDomain);
        QVERIFY(rig.outlets.statusTexts.contains("Device detected: NID: 000102030405  PID: " + kPidText));
        QCOMPARE(devCell(rig, DevCol::NeuronId), QStringLiteral("000102030405"));
        QCOMPARE(devCell(rig, DevCol::ProgramId), kPidText);

        // 60 ms covers the domain answer, the status query and its answer; afterwards exactly
        // those two requests follow the probes and the link is idle with the port still open.
        rig.advance(60);
        QCOMPARE(rig.port.writes.at(probes + 1).bytes, kQueryStatus);
        QCOMPARE(devCell(rig, DevCol::DomainId), QStringLiteral("2C"));
        QCOMPARE(devCell(rig, DevCol::Subnet), QStringLiteral("3"));
        QCOMPARE(devCell(rig, DevCol::Node), QStringLiteral("5"));
        QCOMPARE(devCell(rig, DevCol::Mark), QStringLiteral("U"));
        QVERIFY(rig.outlets.commissionEnabled);
        QVERIFY(rig.port.opened);
        QVERIFY(rig.link.isIdle());
        QCOMPARE(rig.port.writes.size(), probes + 2);
        QVERIFY(rig.outlets.errors.isEmpty());
    }

    void programIdCheck_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("warned");
        QTest::newRow("empty cell") << "" << false;
        QTest::newRow("same") << kPidText << false;
        QTest::newRow("differs in case only") << "01:23:45:67:89:ab:cd:ef" << true;
        QTest::newRow("other device") << "99:99:99:99:99:99:99:99" << true;
    }
    void programIdCheck()
    {
        QFETCH(QString, cell);
        QFETCH(bool, warned);
        // Both answers to the confirmation are tried for each cell; when no warning is raised the
        // preset answer is simply unused.
        for (bool ok : {true, false}) {
            LinkRig rig;
            // A Neuron ID and a subnet are preset so the test can see which of them the discovery
            // overwrites.
            addDevice(rig, 1, "Dev1", cell, "FFEEDDCCBBAA");
            rig.project.deviceList.setCell(DevCol::Subnet, 1, "9");
            rig.outlets.answers = {ok};
            DeviceGateway gw(rig);
            upToWizard(rig);
            rig.port.push(servicePinFrame(kNid, kPid));
            rig.advance(200);
            QCOMPARE(rig.outlets.warnings.size(), int(warned));
            if (warned) {
                QCOMPARE(rig.outlets.warnings.first(),
                         "#W01\r\nMismatch of Program ID values\r\nCurrent PID:  " + cell
                             + "\r\nPID from device: " + kPidText
                             + "\r\nPress OK to overwrite PID with the value from device\r\n"
                               "Press Cancel to abort the discover device\r\n");
            }
            // The Neuron ID is written even when the user cancels; only what comes after the check
            // depends on the answer.
            QCOMPARE(devCell(rig, DevCol::NeuronId), QStringLiteral("000102030405"));
            // Cancel after a warning leaves the PID, the subnet of 9 and an empty domain, sends no
            // domain query, and still keeps the port open.
            const bool goesOn = !warned || ok;
            QCOMPARE(devCell(rig, DevCol::ProgramId), goesOn ? kPidText : cell);
            QCOMPARE(devCell(rig, DevCol::Subnet), goesOn ? QStringLiteral("3") : QStringLiteral("9"));
            QCOMPARE(devCell(rig, DevCol::DomainId), goesOn ? QStringLiteral("2C") : QString());
            QCOMPARE(writesOf(rig, 0x6A), int(goesOn));
            QVERIFY(rig.port.opened);
        }
    }

    // The length byte selects how many bytes of the domain are shown: 1, 3 and 6 give 2, 6 and 12
    // hex digits, while 0 and 7 fall outside and give FFFFFFFFFFFF.
    void domainAnswer_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("domain");
        QTest::newRow("length 1") << 1 << "A1";
        QTest::newRow("length 3") << 3 << "A1B2C3";
        QTest::newRow("length 6") << 6 << "A1B2C3D4E5F6";
        QTest::newRow("length 0") << 0 << "FFFFFFFFFFFF";
        QTest::newRow("length 7") << 7 << "FFFFFFFFFFFF";
    }
    void domainAnswer()
    {
        QFETCH(int, length);
        QFETCH(QString, domain);
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        DeviceGateway gw(rig);
        gw.answer = [length](const QByteArray &r) {
            return quint8(r.at(1)) == 0x6A ? domainFrame("A1B2C3D4E5F6", 200, 0xFF, quint8(length)) : QByteArray();
        };
        upToWizard(rig);
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(60);
        QCOMPARE(devCell(rig, DevCol::DomainId), domain);
        QCOMPARE(devCell(rig, DevCol::Subnet), QStringLiteral("200"));
        // The node byte 0xFF reads as 127 here and 0x85 as 5 in discovery, so only its low seven
        // bits are shown.
        QCOMPARE(devCell(rig, DevCol::Node), QStringLiteral("127"));
        QCOMPARE(rig.port.writes.last().bytes, kQueryStatus);
        // The domain answer is accepted whatever its length: the status query follows once and is
        // not repeated.
        QCOMPARE(writesOf(rig, 0x51), 1);
    }

    void nodeState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("mark");
        // States 0x04 and 0x06 count as configured and clear the mark; 0x02, 0x03 and 0x0C leave
        // "U" and enable Commission.
        QTest::newRow("0x04 configured") << 0x04 << "";
        QTest::newRow("0x06 configured") << 0x06 << "";
        QTest::newRow("0x02") << 0x02 << "U";
        QTest::newRow("0x03") << 0x03 << "U";
        QTest::newRow("0x0C") << 0x0C << "U";
    }
    void nodeState()
    {
        QFETCH(int, state);
        QFETCH(QString, mark);
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        // The row starts with the opposite mark and Commission state, so each case shows the
        // discovery changing both.
        rig.project.deviceList.setCell(DevCol::Mark, 1, mark.isEmpty() ? "U" : "");
        rig.outlets.commissionEnabled = mark.isEmpty();
        DeviceGateway gw(rig, quint8(state));
        upToWizard(rig);
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(200);
        QCOMPARE(devCell(rig, DevCol::Mark), mark);
        QCOMPARE(rig.outlets.commissionEnabled, !mark.isEmpty());
    }

    // Replies cut short of the bytes they are read for are dropped, even with a good CRC.
    void shortRepliesAreNotRead_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("repeatedFunction"); // 0: nothing is repeated (wizard waiting)
        QTest::newRow("service pin without the last byte")
            << framed(QByteArray::fromHex("007F0E0001020304050123456789ABCD")) << 0;
        QTest::newRow("domain answer without the length")
            << framed(QByteArray::fromHex("002A0900010203040503")) << 0x6A;
        QTest::newRow("status answer without the state")
            << framed(QByteArray::fromHex("00310C1111111111111111111111")) << 0x51;
    }
    void shortRepliesAreNotRead()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, repeatedFunction);
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        DeviceGateway gw(rig);
        // Byte 1 of the short frame tells which of the three cases is under test.
        const quint8 fn = quint8(frame.at(1));
        // Captures by reference, which holds because `frame`, `fn` and the gateway all live until
        // the test returns.
        gw.answer = [&](const QByteArray &r) -> QByteArray {
            if (quint8(r.at(1)) == 0x6A)
                return fn == 0x2A ? frame : domainFrame("2C0000000000", 3, 5, 1);
            return quint8(r.at(1)) == 0x51 ? frame : QByteArray();
        };
        upToWizard(rig);
        // A short service-pin frame is not taken: the wizard stays up and the Neuron ID cell stays
        // empty.
        if (fn == 0x7F) {
            rig.port.push(frame);
            rig.advance(1000);
            QVERIFY(rig.outlets.wizardShown);
            QCOMPARE(devCell(rig, DevCol::NeuronId), QString());
            return;
        }
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(20 + 10 + 20 + (fn == 0x31 ? 30 : 0));
        // At this point the request the short reply answered has gone out once; within the next
        // 100 ms it is sent a second time because its reply was dropped, and the cell it would
        // fill stays empty.
        const int before = writesOf(rig, quint8(repeatedFunction));
        QCOMPARE(before, 1);
        rig.advance(100);
        QCOMPARE(writesOf(rig, quint8(repeatedFunction)), 2);
        QCOMPARE(devCell(rig, fn == 0x2A ? DevCol::DomainId : DevCol::Mark), QString());
    }

    void servicePinWithoutWizardChangesNothing()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        DeviceGateway gw(rig);
        upToWizard(rig);
        // Cancelling closes the wizard and enables Discover but keeps the port open, so a later
        // pin still reaches the link and must change nothing.
        rig.link.cancelDiscovery();
        QVERIFY(!rig.outlets.wizardShown);
        QVERIFY(rig.outlets.discoverEnabled);
        QVERIFY(rig.port.opened);
        const int writes = rig.port.writes.size();
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(5000);
        QCOMPARE(devCell(rig, DevCol::NeuronId), QString());
        QCOMPARE(rig.outlets.beeps, 0);
        QCOMPARE(rig.port.writes.size(), writes);
    }

    void noiseWhileWizardWaitsIsIgnored()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        ScriptedGateway gw(rig);
        upToWizard(rig);
        const int writes = rig.port.writes.size();
        // Three stray bytes neither close the wizard nor cause a write, and a real pin afterwards
        // is still taken.
        rig.port.push(QByteArray::fromHex("FF00FF"));
        rig.advance(5000);
        QCOMPARE(rig.port.writes.size(), writes);
        QVERIFY(rig.outlets.wizardShown);
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(20);
        QCOMPARE(devCell(rig, DevCol::NeuronId), QStringLiteral("000102030405"));
    }

    // Another device's bytes read together with the service-pin message: the message at the end of
    // the block still counts, once. Bytes that only look like one (a bad CRC) do not.
    void servicePinBehindOtherBytes_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("taken");
        const QByteArray pin = servicePinFrame(kNid, kPid);
        // Flipping one bit in byte 5 breaks the CRC, so the frame only looks like a service-pin
        // message.
        QByteArray broken = pin;
        broken[5] = char(broken.at(5) ^ 0x01);
        QTest::newRow("chatter, then the message") << QByteArray::fromHex("9A00") + pin << true;
        QTest::newRow("two bursts of chatter, then the message") << QByteArray::fromHex("9A0007007F31") + pin << true;
        QTest::newRow("chatter, then a broken message") << QByteArray::fromHex("9A00") + broken << false;
        // Read late, behind the version answer that opens the wizard.
        QTest::newRow("the version answer, then the message") << versionAnswer() + pin << true;
    }
    void servicePinBehindOtherBytes()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, taken);
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        ScriptedGateway gw(rig);
        const bool behindAnswer = block.startsWith(versionAnswer());
        if (behindAnswer) {
            // In this case the test pushes the version answer itself, joined to the pin, so the
            // pin is read in the same block as the answer that opens the wizard.
            gw.probeRate = 0;
            rig.outlets.currentRow = 1;
            rig.link.startDiscovery();
            rig.advance(5); // the probe is out
        } else {
            upToWizard(rig);
        }
        rig.port.push(block);
        rig.advance(20);
        // The wizard opens exactly once in every case, the late one included.
        QCOMPARE(rig.outlets.wizardShowCount, 1);
        QCOMPARE(rig.outlets.wizardShown, !taken);
        QCOMPARE(devCell(rig, DevCol::NeuronId), taken ? QStringLiteral("000102030405") : QString());
        QCOMPARE(rig.outlets.beeps, taken ? 1 : 0);
    }

    // Replies are written to whichever row is current when they arrive.
    void rowChangedBeforeReply()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        addDevice(rig, 2, "Dev2");
        DeviceGateway gw(rig);
        upToWizard(rig);
        // Answers now come 50 ms late, so the row can be switched after the pin is taken but
        // before the domain answer arrives.
        gw.delay = 50;
        rig.advance(100);
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(20);
        rig.outlets.currentRow = 2;
        rig.advance(200);
        // The Neuron ID went to row 1, where the pin was handled; the domain and the "U" mark went
        // to row 2, current when their answers came.
        QCOMPARE(devCell(rig, DevCol::NeuronId, 1), QStringLiteral("000102030405"));
        QCOMPARE(devCell(rig, DevCol::DomainId, 1), QString());
        QCOMPARE(devCell(rig, DevCol::DomainId, 2), QStringLiteral("2C"));
        QCOMPARE(devCell(rig, DevCol::Mark, 2), QStringLiteral("U"));
    }

    void portGoneWhileWizardWaits()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        ScriptedGateway gw(rig);
        upToWizard(rig);
        // A vanished port closes the wizard, re-enables Discover, closes the port and gives a
        // single error naming the port, ttyS0 in the rig.
        rig.port.listener->onPortGone(QStringLiteral("The device was unplugged."));
        QVERIFY(!rig.outlets.wizardShown);
        QVERIFY(rig.outlets.discoverEnabled);
        QVERIFY(!rig.port.opened);
        QCOMPARE(rig.outlets.errors.size(), 1);
        QVERIFY(rig.outlets.errors.first().contains("ttyS0"));
    }

    // After a finished discovery the port stays open, and nothing is awaited: bytes that come then
    // (noise, another device) answer nothing, so they are dropped. They neither repeat the last
    // request nor keep the link busy.
    void bytesAfterDiscoveryAreDropped()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        DeviceGateway gw(rig);
        upToWizard(rig);
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(200);
        QVERIFY(rig.link.isIdle());
        const int writes = rig.port.writes.size();
        // With no answers, the only bytes arriving are the pushed ones.
        gw.answer = nullptr;
        for (int i = 0; i < 100; ++i) {
            rig.port.push(QByteArray::fromHex("0102"));
            QVERIFY(rig.link.isIdle());
            // Gaps alternate between 150 ms, longer than the frame-ending silence, and 7 ms,
            // shorter, so both lone and joined stray bytes are tried.
            rig.advance(i % 2 ? 7 : 150);
        }
        QCOMPARE(rig.port.writes.size(), writes);
        QVERIFY(rig.outlets.errors.isEmpty());
        QVERIFY(rig.port.opened);
    }

    // A good frame that nobody waits for leaves an idle link idle.
    void unknownFrameWhileIdleArmsNothing()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1");
        DeviceGateway gw(rig);
        upToWizard(rig);
        rig.port.push(servicePinFrame(kNid, kPid));
        rig.advance(200);
        const int writes = rig.port.writes.size();
        // A well-formed reply with a code nothing waits for must start no request and leave the
        // link idle.
        rig.port.push(bareReply(99));
        rig.advance(5000);
        QCOMPARE(rig.port.writes.size(), writes);
        QVERIFY(rig.link.isIdle());
    }

    void commission()
    {
        LinkRig rig;
        // The Neuron ID is given in mixed case; the written requests must still carry it.
        addDevice(rig, 1, "Dev1", kPidText, "0a0B0c0D0e0F");
        rig.project.deviceList.setCell(DevCol::Mark, 1, "U");
        rig.outlets.commissionEnabled = true;
        rig.port.opened = true; // left open by the discovery
        DeviceGateway gw(rig);
        rig.link.startCommissioning();
        QVERIFY(rig.link.commissioning());
        // The first request goes out at once on the start; the other two follow within the next
        // 200 ms as each answer comes.
        QCOMPARE(rig.port.writes.size(), 1);
        // Only the leading bytes are compared, leaving the trailing bytes of each frame unchecked.
        QCOMPARE(rig.port.writes.first().bytes.left(15), QByteArray::fromHex("006E0C0A0B0C0D0E0F030018010000"));
        rig.advance(200);
        QCOMPARE(rig.port.writes.size(), 3);
        QCOMPARE(rig.port.writes.at(1).bytes.left(11), QByteArray::fromHex("006C080A0B0C0D0E0F0304"));
        QCOMPARE(rig.port.writes.at(2).bytes.left(10), QByteArray::fromHex("006C070A0B0C0D0E0F01"));
        QCOMPARE(devCell(rig, DevCol::Mark), QString());
        QVERIFY(!rig.outlets.commissionEnabled);
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Device Dev1 commission successfully"));
        QVERIFY(rig.port.opened);
        // Commissioning stays set after success; only a Discover clears it, as
        // discoverClearsCommissioning shows.
        QVERIFY(rig.link.commissioning());
        QVERIFY(rig.link.isIdle());
        QVERIFY(rig.outlets.errors.isEmpty());
    }

    // While commissioning every request waits 1000 ms for its answer, 6 transmissions at most.
    void commissionTimeouts()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1", {}, "000102030405");
        rig.port.opened = true;
        rig.link.startCommissioning();
        rig.advance(5000);
        // With no gateway the same request is sent six times, at 0, 1000, ..., 5000 ms; the error
        // comes at 6000 ms, one full timeout after the last, which the 999 then 1 ms steps pin
        // down.
        QCOMPARE(rig.port.writes.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(rig.port.writes.at(i).at, qint64(1000 * i));
        QVERIFY(rig.outlets.errors.isEmpty());
        rig.advance(999);
        QVERIFY(rig.outlets.errors.isEmpty());
        rig.advance(1);
        QCOMPARE(rig.outlets.errors, QStringList {"#E06\r\nLoss of communication with the device KORVEX"});
        QCOMPARE(rig.outlets.lastStatus(), QStringLiteral("Loss of communication with the device KORVEX"));
        QVERIFY(!rig.port.opened);
    }

    // A Neuron ID is refused unless it is exactly 12 hex digits: empty, 10 digits, a non-hex digit
    // and 13 digits are each refused before any write.
    void commissionNeedsNeuronId_data()
    {
        QTest::addColumn<QString>("nid");
        QTest::newRow("empty") << "";
        QTest::newRow("10 digits") << "0102030405";
        QTest::newRow("not hexadecimal") << "01020304050G";
        QTest::newRow("13 digits") << "0102030405060";
    }
    void commissionNeedsNeuronId()
    {
        QFETCH(QString, nid);
        LinkRig rig;
        addDevice(rig, 1, "Dev1", {}, nid);
        rig.port.opened = true;
        rig.link.startCommissioning();
        QCOMPARE(rig.outlets.errors, QStringList {"#E04\r\nDevice with name: Dev1 is not assigned an Neuron ID"});
        QVERIFY(rig.port.writes.isEmpty());
        QVERIFY(!rig.link.commissioning());
    }

    // Commission does not open the port: a closed one gives the serial layer's error.
    void commissionOnClosedPort()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1", {}, "000102030405");
        // Named so the serial layer's error can be compared as exact text.
        rig.port.name = QStringLiteral("ttyS0");
        rig.link.startCommissioning();
        QCOMPARE(rig.outlets.errors, QStringList {"Serial port ttyS0 is not open"});
        QVERIFY(rig.port.writes.isEmpty());
        QCOMPARE(rig.port.openCount, 0);
        // Nothing is retried later: the one error stays the only one.
        rig.advance(5000);
        QCOMPARE(rig.outlets.errors.size(), 1);
    }

    void exceptionWhileCommissioningKeepsPortOpen()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1", {}, "000102030405");
        rig.port.opened = true;
        ScriptedGateway gw(rig);
        // An exception answer to function 110 with its top bit set, code 4, gives the E07 error
        // but leaves the port open and the link idle.
        gw.answer = [](const QByteArray &) { return exceptionFrame(110 + 128, 4); };
        rig.link.startCommissioning();
        rig.advance(100);
        QCOMPARE(rig.outlets.errors, QStringList {"#E07\r\nReceived exception code: SLAVE_DEVICE_FAILURE"});
        QVERIFY(rig.port.opened);
        QVERIFY(rig.link.isIdle());
    }

    // A Discover ends commissioning; its requests then wait the normal reply timeout.
    void discoverClearsCommissioning()
    {
        LinkRig rig;
        addDevice(rig, 1, "Dev1", {}, "000102030405");
        rig.port.opened = true;
        DeviceGateway gw(rig);
        rig.link.startCommissioning();
        rig.advance(200);
        QVERIFY(rig.link.commissioning());
        // Commissioning is still set after its answers, and the Discover started here clears it.
        upToWizard(rig);
        QVERIFY(!rig.link.commissioning());
    }
};

QTEST_GUILESS_MAIN(TstLinkDiscovery)
#include "tst_link_discovery.moc"
