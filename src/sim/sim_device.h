#pragma once

#include "link/framing.h"

#include <QByteArray>
#include <QString>

#include <array>

// A LON device behind the simulated gateway: what its service-pin message, domain entry and status
// block report, and the node state that commissioning changes.
struct SimDevice
{
    NeuronId neuronId {};
    std::array<quint8, 8> programId {};
    QByteArray domainId; // 0 to 6 bytes; its size is the domain length
    quint8 subnet = 0;
    quint8 node = 0;
    quint8 state = 0; // node state byte; (state & 0x0C) == 0x04 means configured
    bool online = false;
};

// The device used when none is given on the command line: unconfigured, in a one-byte domain.
SimDevice defaultSimDevice();

// Reads "NEURONID,PROGRAMID,DOMAIN,SUBNET,NODE,STATE": 12 hex digits; 16 hex digits (colons
// allowed); 0 to 12 hex digits, an even count; decimal 0-255; decimal 0-127; the node state, decimal
// or 0x-prefixed hex. Returns false with a message naming the faulty field.
bool parseSimDevice(const QString &text, SimDevice &device, QString &error);
