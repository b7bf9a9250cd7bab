#pragma once

#include <QString>

// The "ModBus settings" group. Text fields keep what the user typed; Build validates them.
struct ModbusSettings
{
    int baudRateIndex = 3; // into Vocab::baudRates(); -1 = no choice
    QString slaveAddress = "1";
    int masterTimeoutIndex = 6; // into Vocab::masterTimeouts(); -1 = no choice
    QString pollPeriod = "60";  // seconds
    bool isMaster = false;
    bool highRegFirst = true;

    bool operator==(const ModbusSettings &) const = default;
};

// The "LON settings" group.
struct LonSettings
{
    QString gatewaySubnet = "127";
    QString gatewayNode = "127";
    int domainLengthIndex = 0; // into Vocab::domainLengths(); -1 = no choice
    QString domainId = "2C";   // hexadecimal
    bool addressingNeuronId = false;
    bool buffering = false;
    QString lonPollPeriod = "50"; // milliseconds

    bool operator==(const LonSettings &) const = default;
};
