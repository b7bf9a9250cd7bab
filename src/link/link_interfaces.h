#pragma once

// What the gateway link needs from the platform: a serial port, a one-shot timer and the main
// window's outlets. The application implements them with QSerialPort, QTimer and widgets; tests
// fake them with a virtual clock.

#include "model/outlets.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Receives the port's events. Events are delivered from the event loop, never from inside a call
// to the port, one at a time, the receive event before transmit-empty when both are pending.
class ISerialPortListener
{
public:
    virtual ~ISerialPortListener() = default;
    // Bytes are waiting to be read.
    virtual void onReceive(qint64 bytesWaiting) = 0;
    // Everything written has been handed to the line.
    virtual void onTransmitEmpty() = 0;
    // The open port stopped working (adapter unplugged, far side of a pty closed). reason is a
    // sentence for the user; the port is reported once, and the link then closes it.
    virtual void onPortGone(const QString &reason) = 0;
};

struct SerialPortInfo
{
    QString name;        // what setPortName() takes, e.g. "ttyUSB0"
    QString description; // e.g. the adapter's product name; may be empty
};

// The serial port. Line settings are fixed: 8 data bits, no parity, 1 stop bit, no flow control,
// DTR and RTS inactive (where the device supports them). Failures return false with a message for
// the user in errorText, naming the port; when opening fails for lack of permission the message
// says so and names the remedy (membership of the device's group, e.g. dialout).
class ISerialPort
{
public:
    virtual ~ISerialPort() = default;
    virtual void setListener(ISerialPortListener *listener) = 0;

    virtual QString portName() const = 0;
    // Takes effect at the next open().
    virtual void setPortName(const QString &name) = 0;
    virtual bool isOpen() const = 0;
    virtual bool open(QString &errorText) = 0;
    virtual void close() = 0;
    // Applies at once when open, else at the next open().
    virtual bool setBaudRate(qint32 rate, QString &errorText) = 0;
    virtual qint32 baudRate() const = 0;
    // Hands the bytes over for sending (transmit-empty follows once they are out).
    virtual bool write(const QByteArray &bytes, QString &errorText) = 0;
    // Up to maxBytes of the bytes waiting.
    virtual QByteArray read(qint64 maxBytes) = 0;
    // The serial ports present, sorted by name.
    virtual QList<SerialPortInfo> availablePorts() const = 0;
};

// A single-shot timer: start() replaces any earlier arming; the callback runs once per arming.
class IOneShotTimer
{
public:
    virtual ~IOneShotTimer() = default;
    virtual void setCallback(std::function<void()> callback) = 0;
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // A monotonic clock in milliseconds, the one the timer runs on: the link bounds each wait for
    // an answer with it.
    virtual qint64 elapsedMs() const = 0;
};

// The main window as the link sees it.
class ILinkOutlets : public IMessageOutlets
{
public:
    virtual QString statusText() const = 0;
    // Text of the selected item of the port list, empty when none is selected.
    virtual QString selectedPortName() const = 0;

    // The "Load CFG", "Discover" and "Commission" commands.
    virtual void setLoadCfgEnabled(bool enabled) = 0;
    virtual void setDiscoverEnabled(bool enabled) = 0;
    virtual void setCommissionEnabled(bool enabled) = 0;

    // The data-file dialog (modal). The window starts it where fileDialogStart() says, with its
    // filter dataFileDialogFilter(); returns the chosen path or an empty text on cancel.
    virtual QString chooseDataFile() = 0;

    // The New Device Wizard (modeless). showWizard() names the device in it and shows it;
    // closeWizard() hides it without calling back into the link. When the user closes it (its
    // Cancel button or the window's close box) the window calls GatewayLink::cancelDiscovery().
    virtual void showWizard(const QString &deviceLabel) = 0;
    virtual void closeWizard() = 0;
    virtual bool isWizardShown() const = 0;

    // The Device list's current row (1-based data row; anything else means none).
    virtual int currentDeviceRow() const = 0;
    // The system's default beep.
    virtual void beep() = 0;
};

// The dialog's filter while choosing a data file, in the platform's own form: "Data file (*dat)".
QString dataFileDialogFilter();
