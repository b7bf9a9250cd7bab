#pragma once

// Frames of the gateway's serial protocol read as text, for the serial traffic panel and korvexctl:
// the function with the fields worth seeing, and whether the CRC is good.

#include <QByteArray>
#include <QString>

// Which way a frame went: from the tool to the gateway, or back.
enum class FrameDirection { Sent, Received };

// A short reading of a frame as the tool or the gateway means it: the function (with the fields
// worth seeing: line number, Neuron ID, version, exception name), then "CRC good" or "CRC bad".
QString describeFrame(FrameDirection direction, const QByteArray &bytes);
