// The taps between the link and its port and timer: frames recorded for the traffic panel, split
// where the line falls silent, and the window's hook run after each event (on a virtual clock).
#include "app/link_taps.h"
#include "link/framing.h"
#include "../link/link_rig.h"

#include <QTest>

namespace {
const QDateTime kStart(QDate(2024, 5, 6), QTime(10, 0, 0));

// Stands in for the link: reads what arrives through the tap, as the link does, and notes the
// order of events.
class ReadingListener : public ISerialPortListener
{
public:
    explicit ReadingListener(QStringList &events)
        : m_events(events)
    { }
    TappedSerialPort *tap = nullptr;
    void onReceive(qint64 bytesWaiting) override
    {
        m_events << QStringLiteral("receive");
        tap->read(bytesWaiting);
    }
    void onTransmitEmpty() override { m_events << QStringLiteral("transmit-empty"); }
    void onPortGone(const QString &) override { m_events << QStringLiteral("gone"); }

private:
    QStringList &m_events;
};

struct TapRig
{
    VirtualClock clock;
    FakePort port {clock};
    FakeTimer silence {clock};
    TappedSerialPort tap {port, silence};
    QStringList events;
    ReadingListener link {events};
    QList<TrafficFrame> frames;

    TapRig()
    {
        link.tap = &tap;
        tap.setListener(&link);
        tap.setClock([this] { return kStart.addMSecs(clock.now()); });
        tap.setFrameSink([this](TrafficFrame frame) {
            events << QStringLiteral("frame");
            frames.append(std::move(frame));
        });
        tap.setAfterEvent([this] { events << QStringLiteral("after"); });
        port.autoTxEmpty = false;
        QString error;
        tap.open(error);
    }

    // direction letter, ms since start, hex bytes: "R 0 0004020012"
    QStringList framesText() const
    {
        QStringList list;
        for (const TrafficFrame &f : frames)
            list << QStringLiteral("%1 %2 %3")
                        .arg(f.direction == TrafficDirection::Sent ? QLatin1Char('T') : QLatin1Char('R'))
                        .arg(kStart.msecsTo(f.time))
                        .arg(QString::fromLatin1(f.bytes.toHex()));
        return list;
    }
};
} // namespace

class TstLinkTaps : public QObject
{
    Q_OBJECT
private slots:
    void sentFramesAreTheWritesThatWentOut();
    void receivedBytesMakeFrames_data();
    void receivedBytesMakeFrames();
    void theHookRunsAfterTheLinkHandledEachEvent();
    void theTimerHookRunsAfterEachTick();
};

void TstLinkTaps::sentFramesAreTheWritesThatWentOut()
{
    TapRig rig;
    QString error;
    rig.clock.advance(7);
    QVERIFY(rig.tap.write(versionProbe(), error));
    QCOMPARE(rig.port.writes.size(), 1);
    QCOMPARE(rig.port.writes.first().bytes, versionProbe());
    rig.tap.close();
    // A write the port refuses went nowhere and is not shown as sent.
    QVERIFY(!rig.tap.write(restartRequest(), error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(rig.framesText(), QStringList {QStringLiteral("T 7 0004ffff0001303f")});
}

void TstLinkTaps::receivedBytesMakeFrames_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("frames");
    // Script steps: "+ms" lets time pass, "<hex" bytes arrive, ">" the link writes the restart
    // request, "x" the port is closed.
    QTest::newRow("pieces with short pauses, then silence") << "<0004 +5 <0200 +19 <12 +19" << QStringList();
    QTest::newRow("ended by 20 ms of silence")
        << "<0004 +5 <0200 +19 <12 +20" << QStringList {QStringLiteral("R 0 0004020012")};
    QTest::newRow("two replies apart") << "<0010 +25 <007e +40"
                                       << QStringList {QStringLiteral("R 0 0010"), QStringLiteral("R 25 007e")};
    QTest::newRow("a write ends the answer before it")
        << "<0004 +3 > +40" << QStringList {QStringLiteral("R 0 0004"), QStringLiteral("T 3 007e8190")};
    QTest::newRow("closing ends it") << "+2 <00 +1 x" << QStringList {QStringLiteral("R 2 00")};
}

void TstLinkTaps::receivedBytesMakeFrames()
{
    QFETCH(QString, script);
    QFETCH(QStringList, frames);
    TapRig rig;
    for (const QString &step : script.split(QLatin1Char(' '))) {
        QString error;
        if (step.startsWith(QLatin1Char('+')))
            rig.clock.advance(step.mid(1).toInt());
        else if (step.startsWith(QLatin1Char('<')))
            rig.port.push(QByteArray::fromHex(step.mid(1).toLatin1()));
        else if (step == QLatin1String(">"))
            QVERIFY(rig.tap.write(restartRequest(), error));
        else if (step == QLatin1String("x"))
            rig.tap.close();
    }
    QCOMPARE(rig.framesText(), frames);
}

void TstLinkTaps::theHookRunsAfterTheLinkHandledEachEvent()
{
    TapRig rig;
    // A run of bytes without a pause longer than a frame can be is cut, not kept growing.
    rig.port.push(QByteArray(TappedSerialPort::MaxFrameBytes + 10, '\x55'));
    QCOMPARE(rig.events, (QStringList {"receive", "frame", "after"}));
    QCOMPARE(rig.frames.size(), 1);
    QCOMPARE(rig.frames.first().bytes.size(), TappedSerialPort::MaxFrameBytes);

    rig.events.clear();
    rig.port.listener->onTransmitEmpty();
    QCOMPARE(rig.events, (QStringList {"transmit-empty", "after"}));

    // The bytes before the port went away are shown before the link hears of it.
    rig.events.clear();
    rig.port.listener->onPortGone(QStringLiteral("unplugged"));
    QCOMPARE(rig.events, (QStringList {"frame", "gone", "after"}));
    QCOMPARE(rig.frames.last().bytes, QByteArray(10, '\x55'));
}

void TstLinkTaps::theTimerHookRunsAfterEachTick()
{
    VirtualClock clock;
    FakeTimer timer(clock);
    NotifyingTimer notifying(timer);
    QStringList events;
    notifying.setCallback([&] { events << QStringLiteral("tick"); });
    notifying.setAfterTick([&] { events << QStringLiteral("after"); });
    notifying.start(20);
    QVERIFY(notifying.isActive());
    clock.advance(19);
    QVERIFY(events.isEmpty());
    clock.advance(1);
    QCOMPARE(events, (QStringList {"tick", "after"}));
    notifying.start(5);
    notifying.stop();
    clock.advance(10);
    QCOMPARE(events.size(), 2);
}

QTEST_MAIN(TstLinkTaps)
#include "tst_link_taps.moc"
