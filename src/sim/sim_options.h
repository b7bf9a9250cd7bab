#pragma once

#include "sim_gateway.h"

#include <QString>
#include <QStringList>

// Everything korvex-sim is told on its command line.
struct SimOptions
{
    SimGatewaySetup gateway;
    QString saveConfigPath;     // where the received configuration is written, empty: nowhere
    QString linkPath;           // a symlink to the serial side, empty: none
    int servicePinAfterMs = -1; // send the service-pin message this long after a probe is answered
    bool quiet = false;         // no log on standard error
    bool help = false;
    QString helpText;
    bool version = false; // --version: korvex-sim's own version, not the firmware's (--firmware)
};

// Parses arguments (the program name first). Returns false with a message for standard error.
bool parseSimOptions(const QStringList &arguments, SimOptions &options, QString &error);
