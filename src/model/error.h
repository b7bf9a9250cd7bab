#pragma once

#include <QString>

#include <exception>

// The first line of an error box: "#E01" .. "#E08". None for a fault that has no code of its own
// (a cell that is not a number, a file that cannot be read or written).
enum class ErrorCode : quint8 {
    None = 0,
    NameInUse = 1,        // #E01 a device name already in use
    BadValue = 2,         // #E02 a value of the wrong form or out of range
    FileDamaged = 3,      // #E03 a file missing or corrupted (SNVT.csv, a data file)
    NotSet = 4,           // #E04 a required value not set
    RegistersOverlap = 5, // #E05 overlapping Modbus register blocks
    GatewayLost = 6,      // #E06 the gateway not found, or communication lost
    GatewayException = 7, // #E07 an exception reply from the gateway
    TooMany = 8,          // #E08 too many variables or registers for the gateway
};

// What failed, as a caller decides on it (korvexctl's exit status, whether the window offers a retry).
enum class ErrorKind : quint8 {
    Data,  // the project or a value in it: a check failed, a cell is not a number, a name is taken
    File,  // a file could not be read, written or trusted (missing, damaged, locked, refused)
    Port,  // the serial port could not be used
    Link,  // the gateway did not answer as it must
    Usage, // the caller asked for something that cannot be (no file name, no device of that name)
};

// Which message: each names one text of the system. Grouped by the part of the logic that reports it.
enum class ErrorMessage : quint16 {
    // Conversions and other faults with no code
    NotAnInteger, // value: the text that is not a decimal number
    Text,         // detail: a text made elsewhere (an operating-system reason, a third-party library)
    // Model and device editing
    // Import
    // Build
    // Project files
    // Exports
    // Link
};

// An error as the logic reports it: a message with its particulars. Nothing here is formatted text
// except detail (a reason the operating system or a library gave); errorText() makes the text the
// user sees, the same in the window and in korvexctl.
struct Error
{
    ErrorCode code = ErrorCode::None;
    ErrorKind kind = ErrorKind::Data;
    ErrorMessage message = ErrorMessage::Text;
    QString file {};   // the file it is about, as the user named it
    int line = 0;      // 1-based line of that file; 0 when none
    int row = 0;       // Project list (or other table) row; 0 when none
    QString column {}; // the table column's caption, when a cell is at fault
    QString value {};  // the offending value, as it stands
    QString name {};   // a device, NV or port name
    qint64 count = 0;  // a number the message states (a limit, a size)
    QString detail {}; // a reason given by the operating system or a library

    // The system's text: "<code>\r\n<message>" for a coded error, the message alone otherwise.
    QString text() const;
};

// A fault that ends the running command. The GUI's top-level handler shows error().text(), korvexctl
// prints it and exits by error().kind. Everything the command wrote before the fault stays.
class KorvexError : public std::exception
{
public:
    explicit KorvexError(Error error);
    // A message made as text (ErrorMessage::Text). Being replaced by typed messages; do not add uses.
    explicit KorvexError(const QString &text, ErrorKind kind = ErrorKind::Data);
    const Error &error() const { return m_error; }
    QString message() const { return m_error.text(); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Error m_error;
    QByteArray m_utf8;
};
