#pragma once

#include <QString>

// The "ModBus settings" group. Text fields keep what the user typed; Build validates them.
struct TModbusSettings
{
    int BaudRateIndex = 3; // into Vocab::BaudRates(); -1 = no choice
    QString SlaveAddress = "1";
    int MasterTimeoutIndex = 6; // into Vocab::MasterTimeouts(); -1 = no choice
    QString PollPeriod = "60";  // seconds
    bool IsMaster = false;
    bool HighRegFirst = true;

    bool operator==(const TModbusSettings &) const = default;
};

// The "LON settings" group.
struct TLonSettings
{
    QString GatewaySubnet = "127";
    QString GatewayNode = "127";
    int DomainLengthIndex = 0; // into Vocab::DomainLengths(); -1 = no choice
    QString DomainId = "2C";   // hexadecimal
    bool AddressingNeuronId = false;
    bool Buffering = false;
    QString LonPollPeriod = "50"; // milliseconds

    bool operator==(const TLonSettings &) const = default;
};
