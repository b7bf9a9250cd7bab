#pragma once

// A gateway's Modbus side on the fake port of link_rig.h, for the master's and the monitor's tests.

#include "link_rig.h"

#include <QHash>

// A gateway in Slave mode as far as its Modbus side goes: registers at addresses, exception 2 for
// any register outside them, answers after a delay; it can drop or garble its next answers.
class FakeSlave
{
public:
    FakeSlave(FakePort &port, quint8 address)
        : m_port(port)
        , m_address(address)
    {
        port.onWrite = [this](const QByteArray &frame) { answer(frame); };
    }
    QHash<int, quint16> input, holding;
    int answerDelayMs = 3;
    int dropNext = 0;
    int garbleNext = 0;
    bool refuseBlocks = false; // exception 2 for any read of more than one point's registers
    QList<QByteArray> requests;

private:
    void answer(const QByteArray &frame)
    {
        requests.append(frame);
        if (dropNext > 0) {
            --dropNext;
            return;
        }
        if (frame.size() < 8 || quint8(frame[0]) != m_address || !checkFrame(frame))
            return;
        const quint8 fn = quint8(frame[1]);
        const int address = quint8(frame[2]) << 8 | quint8(frame[3]);
        const int count = quint8(frame[4]) << 8 | quint8(frame[5]);
        QByteArray reply = frame.left(1);
        if (fn == 3 || fn == 4) {
            const QHash<int, quint16> &bank = fn == 3 ? holding : input;
            bool mapped = true;
            for (int a = address; a < address + count; ++a)
                mapped = mapped && bank.contains(a);
            if (!mapped || (refuseBlocks && count > 2)) {
                reply.append(char(fn | 0x80)).append(char(2));
            } else {
                reply.append(char(fn)).append(char(2 * count));
                for (int a = address; a < address + count; ++a)
                    reply.append(char(bank[a] >> 8)).append(char(bank[a] & 0xFF));
            }
        } else if (fn == 6 || fn == 16) {
            if (fn == 6)
                holding[address] = quint16(count);
            for (int i = 0; fn == 16 && i < count; ++i)
                holding[address + i] = quint16(quint8(frame[7 + 2 * i]) << 8 | quint8(frame[8 + 2 * i]));
            reply = frame.left(6); // the echo: address, and the value or the count
        } else {
            reply.append(char(fn | 0x80)).append(char(1));
        }
        appendCrc(reply);
        if (garbleNext > 0) {
            --garbleNext;
            reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x55);
        }
        m_port.pushLater(answerDelayMs, reply);
    }

    FakePort &m_port;
    quint8 m_address;
};
