#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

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

// What failed, as a caller decides on it (korvexctl's exit status). korvexctl exits with 2 for File
// and Port, with 1 for the others.
enum class ErrorKind : quint8 {
    Data,   // the project or a value in it: a check failed, a cell is not a number, a name is taken
    File,   // a file could not be read, written or trusted (missing, damaged, locked, refused)
    Port,   // the serial port could not be used
    Link,   // the gateway did not answer as it must
    Usage,  // the caller asked for something that cannot be (no such row, no port chosen)
    System, // the platform lacks what the tool needs (memory), or a library failed
};

// Which message: each names one text of the system, with the particulars it shows in brackets
// (fields of Error). "cause" is an Error of its own whose text the message ends with. code() and
// kind() follow from the message alone.
enum class ErrorMessage : quint16 {
    // Faults with no code of their own
    NotAnInteger, // [value] "'<value>' is not a valid integer value"
    LibraryFault, // [detail] what a library's exception said, as it is
    SettingsReadOutOfMemory,
    SettingsWriteOutOfMemory,
    AtRow, // [rows, cause] "Row <n>: <cause>": a row problem where a command refuses the whole project

    // Model: device editing, Auto Enumeration, the coded cells of the Project list
    NoStartAddress,       // #E04
    AddressSpaceExceeded, // #E02 [count: the highest address]
    NoDeviceName,         // #E04 "Set a unique device name"
    NameInDeviceList,     // #E01 [name]
    // #E02 A coded cell that holds none of its vocabulary's words [rows: the row, column, value]
    UnknownAccess,
    UnknownNvFormat,
    UnknownMbFormat,
    UnknownTypeReg,
    UnknownMul,
    UnknownDiv,

    // Import: XIF files and SNVT.csv
    NameInNvList,          // #E01 [name]
    IncorrectProgramId,    // #E02
    SnvtFileMissing,       // #E03 [file]
    SnvtNotFound,          // #E03 [list: the folders searched]
    NoSuchDeviceRow,       // [count: the row]
    XifFault,              // [file, line, cause] "<file>, line <n>: <cause>"
    XifNoProgramIdLine,    // (cause)
    XifWordMissing,        // (cause) [count: the word's number, name: its role]
    XifWordNotInteger,     // (cause) [count, name, value]
    XifEndsInRecord,       // (cause) [count: the record's first line, name: the line it needs]
    XifDocumentationEmpty, // (cause) [count: the record's first line]
    XifArrayTooLong,       // (cause) [value: the element count, count: the row limit]
    XifNvListFull,         // (cause) [count: the row limit]
    SnvtIndexMissing,      // [value: the index, file: the table, count: its complete records]

    // Build: the checks of a project
    TooManyRegisters,     // #E08 [count: the limit]
    NoNeuronId,           // #E04 [name: the device]
    NoDeviceSubnet,       // #E04 [name]
    NoDeviceNode,         // #E04 [name]
    NoSlaveAddress,       // #E04
    IncorrectSlave,       // #E02 [rows: the row, value: its "Slave#"]
    NoAddress,            // #E04 [rows: the row]
    RegisterIntersection, // #E05 [rows: both rows with their addresses, value: the first one's "Registers"]
    DomainTooShort,       // #E02
    NoSubnetNumber,       // #E04
    SubnetTooLarge,       // #E02
    NoNodeNumber,         // #E04
    NodeTooLarge,         // #E02
    NoPollPeriod,         // #E04
    PollPeriodRange,      // #E02
    SlaveAddressRange,    // #E02
    NoLonPollPeriod,      // #E04
    LonPollPeriodRange,   // #E02
    NothingToBuild,       // korvexctl: the Project list is empty

    // The configuration data file
    NoDataFileName,            // "Cannot write the data file: no file name given"
    CannotWriteFile,           // [file, detail] "Cannot write file "<file>". <detail>"
    CannotOpenInPlace,         // [file, detail] a device or FIFO that cannot be opened for writing
    CannotCreateBeside,        // [file, detail] no temporary file beside the target
    WriteTargetIsFolder,       // [file]
    WriteFolderMissing,        // [file, folder]
    WriteFolderReadOnly,       // [file, folder]
    CannotOpenForWriting,      // [file, detail]
    CannotCreateFile,          // [file, detail]
    CannotWriteStandardOutput, // [detail]
    NoOutputFileName,          // "Cannot write the file: no file name given"
    OutputIsProjectFile,       // [file: the output as named, otherFile: the project's file it is]
    DataFileWouldOverwrite,    // [file: the data file, otherFile: the project's file, name: the project]
    DataFileEmpty,             // (cause of DataFileBad)
    DataLineLength,            // (cause) [line: 0 = header, count: its bytes]
    DataLineCheckByte,         // (cause) [line]
    DataRecordCount,           // (cause) [value: the records the header declares, count: the records held]
    DataFileBad,               // [file, cause] "<file>: <cause>"

    // Reading an input file
    CannotOpenFile,   // [file, cause or detail]
    CannotReadFile,   // [file, detail]
    FileGrewTooLarge, // [file, count: the bound]
    // Why a path is refused as an input file (the cause of CannotOpenFile, DataFileUnreadable)
    NoFileName,
    NoSuchFile,
    DanglingLink,   // [otherFile: the link's target]
    LinkNotFile,    // [otherFile: the link's target] a file kept beside the project that is a link
    IsFolder,       // also why a project file cannot be written
    NotRegularFile, // why a project file cannot be written
    NotRegularInput,
    FileTooLarge, // [value: the size, count: the bound]
    DeviceName,   // a name Windows keeps for a device (NUL, COM1, ...), in any folder

    // Project files
    TextDamaged,    // [file, cause] "File "<file>", <cause>"
    NotUtf8,        // (cause) [line]
    Utf16Truncated, // (cause)
    NotUtf16,       // (cause) [line]
    NoProjectNameToSave,
    NoProjectNameToOpen,
    SaveInterruptedHere,   // [name: the project, otherFile: the journal]
    ProjectFolderMissing,  // [name: the project, folder]
    ProjectNotUsable,      // [name: the project, cause]
    ProjectInUse,          // [name: the project, detail: its holder as the lock file names it (empty:
                           // unknown), count: milliseconds waited, otherFile: the lock file]
    LockFolderReadOnly,    // [name, folder, otherFile: the lock file]
    LockFileNotMade,       // [name, folder, otherFile: the lock file]
    ProjectFileNotWritten, // [file, detail or cause] "Cannot write file "<file>": <why>"
    ProjectFolderGone,     // [file, folder]
    ProjectFolderReadOnly, // [file, folder]
    OldContentsNotKept,    // [file, detail]
    // [file, detail, otherFile: the journal when it could not be marked, list: pairs of a file and
    // where its old contents stayed]
    ProjectFileNotReplaced,
    SaveNotUndone, // [otherFile: the journal, list: as ProjectFileNotReplaced]
    // [name: the project file's name, value: its length in bytes, otherFile: the longest name a save
    // makes beside it, count: the longest name the folder allows, in bytes]
    ProjectNameTooLong,
    ProjectNameNotUtf8, // [file: the name as the tool received it]

    // Korvexctl's look-ups and edits
    NoDeviceNamed,           // #E04 [name]
    NoNvOfDevice,            // #E04 [name]
    NoNvWithIdx,             // #E04 [value: the Idx numbers missing, name: the device]
    ValueNotTaken,           // #E02 [column: the field (a dialog's caption, a settings key, a Project list column),
                             //       value, detail: what the field takes, as a phrase]
    ChoiceNotOffered,        // #E02 [column, value, rows: the Project list row with its device and NV]
    ProjectExists,           // [file: the project's file that is there already]
    CommandLineFault,        // [detail] what is wrong with korvexctl's command line, as its parser says
    StandardInputUnreadable, // [detail]
    StandardInputTooLarge,   // [count: the bound]
    StandardInputNotKept,    // [detail] no temporary file could hold standard input
    PointsNotImported,       // [count: the problems found in the point list]
    NoServicePinMessage,     // [count: the seconds waited]
    WarningRefused,          // [detail: the warning] a warning a script did not answer OK to
    CommandFailed,           // [count: the exit status] a command that failed without naming why

    // The gateway link
    SelectPort,             // #E04
    GatewayNotDetected,     // #E06
    PortGone,               // #E06 [name: the port, detail: why]
    CommunicationLost,      // #E06
    ExceptionReply,         // #E07 [count: the exception code, name: its name]
    DeviceNameNeeded,       // #E04
    DataFileUnreadable,     // #E03 [file, cause or detail]
    DataFileCorrupted,      // #E03 [file: the name alone, cause: where and what, when known]
    DataFileTooManyRecords, // #E08 [file: the name, count: its records, value: the most a download sends]
    PortFault,              // [name: the port, detail: what the port said]

    // The point monitor
    MonitorRefused,   // [detail: why] the project's line cannot be polled (Master mode, no slave address, no rows)
    PointNotWritable, // [rows: the row, detail: why] a row or a value write-point refuses
    PointsNotRead,    // [count: rows with an error, value: the rows read] a monitor cycle with failed rows
    PointWriteFailed, // [rows: the row with its device and NV, detail: what the line said]

    // The serial traffic panel
    TrafficNotSaved, // [file, detail]

    // Texts still made where the fault is found, by kind; being replaced by messages of their own.
    FileFaultText, // [detail]
    DataFaultText, // [detail]
};

// A table row as a message names it.
struct ErrorRow
{
    int row = 0;        // the Project list row (1 = the first data row)
    QString device;     // its "Device Name"
    QString nvName;     // its "NV Name"
    qint64 address = 0; // its "Address" read as a number, where the message shows it
};
// Rows and errors hold no pointer into themselves (QString, QList and std::shared_ptr members):
// a list of them may move them bitwise, and so grows in place (a check of 65,535 rows can report
// as many errors).
Q_DECLARE_TYPEINFO(ErrorRow, Q_RELOCATABLE_TYPE);

// An error as the logic reports it: a message with its particulars. Nothing here is formatted text
// except detail (a reason the operating system or a library gave); text() makes the text the user
// sees, the same in the window and in korvexctl.
struct Error
{
    ErrorMessage message = ErrorMessage::LibraryFault;
    QString file {};                       // the file it is about, as the message shows it
    QString otherFile {};                  // a second file the message names (a journal, a lock file, a link's target)
    QString folder {};                     // a folder the message names
    int line = 0;                          // line of that file: 1-based text lines; data file lines from 0 (the header)
    QList<ErrorRow> rows {};               // the Project list rows it is about (marked "!" where the check marks)
    QString column {};                     // the caption of the column whose cell is at fault
    QString value {};                      // the offending value, as it stands
    QString name {};                       // a device, NV, port or project name; the role of a word
    qint64 count = 0;                      // a number the message states (a limit, a size, a line)
    QString detail {};                     // a reason given by the operating system or a library; what a
                                           // field takes (ValueNotTaken)
    QStringList list {};                   // names the message lists (folders searched; files and where they stayed)
    std::shared_ptr<const Error> cause {}; // the fault of ours that the message ends with

    ErrorCode code() const;
    ErrorKind kind() const;
    // The system's text: "<code>\r\n<body>" for a coded error, the body alone otherwise.
    QString text() const;
    // The text without its code line.
    QString body() const;
    // "#E05", or an empty text when the message has no code.
    QString codeText() const;
    // The row numbers of rows.
    QList<int> rowNumbers() const;

    // This error with cause as the fault it ends with.
    Error &because(Error reason)
    {
        cause = std::make_shared<const Error>(std::move(reason));
        return *this;
    }
};
Q_DECLARE_TYPEINFO(Error, Q_RELOCATABLE_TYPE);

// A fault that ends the running command. The GUI's top-level handler shows error().text(), korvexctl
// prints it and exits by error().kind(). Everything the command wrote before the fault stays.
class KorvexError : public std::exception
{
public:
    explicit KorvexError(Error error);
    // A text made where the fault was found (kind Data); being replaced by messages of their own.
    explicit KorvexError(const QString &text)
        : KorvexError(Error {.message = ErrorMessage::DataFaultText, .detail = text})
    { }
    const Error &error() const { return m_error; }
    QString message() const { return m_error.text(); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Error m_error;
    QByteArray m_utf8;
};
