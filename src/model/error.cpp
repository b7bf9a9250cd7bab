/*
 * Gives every ErrorMessage an error code, a kind and its wording. classOf sorts each message into
 * a (code, kind) pair; code() and kind() read that pair. bodyOf builds the text from whichever
 * Error fields the message uses, such as file, name, value, count or rows. A nested cause is woven
 * in through reasonOf. Error::text puts a "#E" code line in front of the body when the code is not
 * None, and the exception type at the end encodes that text as UTF-8 once, when it is built.
 */
#include "error.h"

#include <QFile>

namespace {

// The pair that classOf returns, so that code() and kind() read one table.
struct Class
{
    ErrorCode code;
    ErrorKind kind;
};

// Every enumerator listed here returns from inside the switch. The line after it gives None and
// System to a value that no case names.
Class classOf(ErrorMessage message)
{
    using M = ErrorMessage;
    using C = ErrorCode;
    using K = ErrorKind;
    switch (message) {
    // Faults in the content of XIF files, data files and the rows: no code, kind Data.
    case M::NotAnInteger:
    case M::AtRow:
    case M::XifFault:
    case M::XifNoProgramIdLine:
    case M::XifWordMissing:
    case M::XifWordNotInteger:
    case M::XifEndsInRecord:
    case M::XifDocumentationEmpty:
    case M::XifArrayTooLong:
    case M::XifNvListFull:
    case M::SnvtIndexMissing:
    case M::NothingToBuild:
    case M::DataFileEmpty:
    case M::DataLineLength:
    case M::DataLineCheckByte:
    case M::DataRecordCount:
    case M::DataFileBad:
        return {C::None, K::Data};
    // Library faults and memory running out while the settings are read or written are System
    // faults.
    case M::LibraryFault:
    case M::SettingsReadOutOfMemory:
    case M::SettingsWriteOutOfMemory:
        return {C::None, K::System};
    // Refused or impossible requests are Usage errors without a code.
    case M::NoSuchDeviceRow:
    case M::ProjectExists:
    case M::CommandLineFault:
    case M::WarningRefused:
        return {C::None, K::Usage};
    case M::PointsNotImported:
    case M::CommandFailed:
        return {C::None, K::Data};
    // A missing service-pin message counts as a Link fault.
    case M::NoServicePinMessage:
        return {C::None, K::Link};
    case M::NameInDeviceList:
    case M::NameInNvList:
        return {C::NameInUse, K::Data};
    // AddressSpaceExceeded comes from the auto-enumeration when a register counter passes
    // kMaxModbusAddress. It shares BadValue with the rejected cell values and the out-of-range
    // numbers.
    case M::AddressSpaceExceeded:
    case M::UnknownAccess:
    case M::UnknownNvFormat:
    case M::UnknownMbFormat:
    case M::UnknownTypeReg:
    case M::UnknownMul:
    case M::UnknownDiv:
    case M::IncorrectProgramId:
    case M::IncorrectSlave:
    case M::DomainTooShort:
    case M::SubnetTooLarge:
    case M::NodeTooLarge:
    case M::PollPeriodRange:
    case M::SlaveAddressRange:
    case M::LonPollPeriodRange:
        return {C::BadValue, K::Data};
    // A missing or unreadable SNVT or data file carries the FileDamaged code.
    case M::SnvtFileMissing:
    case M::SnvtNotFound:
    case M::DataFileUnreadable:
    case M::DataFileCorrupted:
        return {C::FileDamaged, K::File};
    case M::DataFileTooManyRecords:
        return {C::TooMany, K::Data};
    case M::FileFaultText:
        return {C::None, K::File};
    case M::DataFaultText:
        return {C::None, K::Data};
    // Each "no value set" message carries NotSet. SelectPort carries the same code as a Usage
    // error.
    case M::NoStartAddress:
    case M::NoDeviceName:
    case M::NoNeuronId:
    case M::NoDeviceSubnet:
    case M::NoDeviceNode:
    case M::NoSlaveAddress:
    case M::NoAddress:
    case M::NoSubnetNumber:
    case M::NoNodeNumber:
    case M::NoPollPeriod:
    case M::NoLonPollPeriod:
    case M::NoDeviceNamed:
    case M::NoNvOfDevice:
    case M::NoNvWithIdx:
    case M::DeviceNameNeeded:
        return {C::NotSet, K::Data};
    case M::ValueNotTaken:
    case M::ChoiceNotOffered:
        return {C::BadValue, K::Data};
    case M::SelectPort:
        return {C::NotSet, K::Usage};
    case M::RegisterIntersection:
        return {C::RegistersOverlap, K::Data};
    // Lost gateway contact is GatewayLost: a Link fault on the line, and a Port fault when the
    // serial port itself is gone.
    case M::GatewayNotDetected:
    case M::CommunicationLost:
        return {C::GatewayLost, K::Link};
    case M::PortGone:
        return {C::GatewayLost, K::Port};
    case M::ExceptionReply:
        return {C::GatewayException, K::Link};
    case M::TooManyRegisters:
        return {C::TooMany, K::Data};
    case M::PortFault:
        return {C::None, K::Port};
    case M::MonitorRefused:
    case M::PointNotWritable:
        return {C::None, K::Usage};
    case M::PointsNotRead:
    case M::PointWriteFailed:
        return {C::None, K::Link};
    // Every failure to name, open, read, write or lock a file, or to save a project, is a File
    // error without a code.
    case M::NoDataFileName:
    case M::CannotWriteFile:
    case M::CannotOpenInPlace:
    case M::CannotCreateBeside:
    case M::WriteTargetIsFolder:
    case M::WriteFolderMissing:
    case M::WriteFolderReadOnly:
    case M::CannotOpenForWriting:
    case M::CannotCreateFile:
    case M::CannotWriteStandardOutput:
    case M::NoOutputFileName:
    case M::OutputIsProjectFile:
    case M::DataFileWouldOverwrite:
    case M::CannotOpenFile:
    case M::CannotReadFile:
    case M::FileGrewTooLarge:
    case M::NoFileName:
    case M::NoSuchFile:
    case M::DanglingLink:
    case M::LinkNotFile:
    case M::IsFolder:
    case M::NotRegularFile:
    case M::NotRegularInput:
    case M::FileTooLarge:
    case M::DeviceName:
    case M::TextDamaged:
    case M::NotUtf8:
    case M::Utf16Truncated:
    case M::NotUtf16:
    case M::NoProjectNameToSave:
    case M::NoProjectNameToOpen:
    case M::SaveInterruptedHere:
    case M::ProjectFolderMissing:
    case M::ProjectNotUsable:
    case M::ProjectInUse:
    case M::LockFolderReadOnly:
    case M::LockFileNotMade:
    case M::ProjectFileNotWritten:
    case M::ProjectFolderGone:
    case M::ProjectFolderReadOnly:
    case M::OldContentsNotKept:
    case M::ProjectFileNotReplaced:
    case M::SaveNotUndone:
    case M::ProjectNameTooLong:
    case M::ProjectNameNotUtf8:
    case M::TrafficNotSaved:
    case M::StandardInputUnreadable:
    case M::StandardInputTooLarge:
    case M::StandardInputNotKept:
        return {C::None, K::File};
    }
    return {C::None, K::System};
}

// "; the old contents of "<file>" are in "<where>"" for each pair of list.
QString oldContentsKept(const QStringList &pairs)
{
    // Walks the list two items at a time and drops an odd last item; an empty list gives an empty
    // string. {"a.prj", "a.bak"} gives '; the old contents of "a.prj" are in "a.bak"'.
    QString text;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        text += QStringLiteral("; the old contents of \"%1\" are in \"%2\"").arg(pairs.at(i), pairs.at(i + 1));
    return text;
}

// "<device>.<NV name>", as the checks name a Project list row.
QString rowName(const Error &e, qsizetype i = 0)
{
    // rows.value gives a default-constructed row when i is past the end, so a message with fewer
    // rows than it names still builds a text.
    const ErrorRow row = e.rows.value(i);
    return row.device + QLatin1Char('.') + row.nvName;
}

// "Address" as the overlap message shows it: at least five digits, zero-padded.
QString paddedAddress(qint64 value)
{
    // Only the magnitude is padded, and the sign goes in front of it: 42 gives "00042", -7 gives
    // "-00007", and 123456 stays "123456".
    const QString digits = QString::number(qAbs(value));
    return (value < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(5, QLatin1Char('0'));
}

// The unknown-cell messages: "<rule>:\r\n <device>.<NV name> has "<value>"" (or "is empty").
QString unknownCell(const Error &e, const char *rule)
{
    const QString what = e.value.isEmpty() ? QStringLiteral(" is empty") : QStringLiteral(" has \"%1\"").arg(e.value);
    return QLatin1String(rule) + QStringLiteral(":\r\n ") + rowName(e) + what;
}

QString reasonOf(const Error &e)
{
    // The cause's whole text is used, including its code line, ahead of any detail.
    return e.cause ? e.cause->text() : e.detail;
}

QString bodyOf(const Error &e)
{
    using M = ErrorMessage;
    // Each case reads only the fields its message fills.
    switch (e.message) {
    case M::NotAnInteger:
        return QStringLiteral("'%1' is not a valid integer value").arg(e.value);
    case M::LibraryFault:
        return e.detail;
    case M::SettingsReadOutOfMemory:
        return QStringLiteral("Out of memory while reading the settings");
    case M::SettingsWriteOutOfMemory:
        return QStringLiteral("Out of memory while writing the settings");
    case M::AtRow:
        // The row number comes from the first listed row, and the rest of the text from the cause,
        // or from detail when there is no cause.
        return QStringLiteral("Row %1: %2").arg(e.rows.value(0).row).arg(reasonOf(e));

    case M::NoStartAddress:
        return QStringLiteral("No start address assigned");
    case M::AddressSpaceExceeded:
        // count holds the highest address allowed, kMaxModbusAddress in the auto-enumeration.
        return QStringLiteral("Address of Modbus-register > %1").arg(e.count);
    case M::NoDeviceName:
        return QStringLiteral("Set a unique device name");
    case M::NameInDeviceList:
        return QStringLiteral("Device with name: %1 already exists in Device list").arg(e.name);
    case M::UnknownAccess:
        return unknownCell(e, "Access must be R, W or WR");
    case M::UnknownNvFormat:
        return unknownCell(e,
                           "NV Format must be INIT, SCHAR, UCHAR, S8, U8, S16, U16, ENUM, ARRAY, STRUCT, UNION, "
                           "BIT, F32, S32, REF or U32");
    case M::UnknownMbFormat:
        return unknownCell(e, "MB Format must be RAW, S16, U16, S32, U32 or F32");
    case M::UnknownTypeReg:
        return unknownCell(e, "Type Reg must be HOLDING or INPUT");
    case M::UnknownMul:
        return unknownCell(e, "Mul must be x1, x10, x100 or x1000");
    case M::UnknownDiv:
        return unknownCell(e, "Div must be /1, /10, /100 or /1000");

    case M::NameInNvList:
        return QStringLiteral("Device with name: %1 already exists in NV-list").arg(e.name);
    case M::IncorrectProgramId:
        return QStringLiteral("Incorrect PID");
    case M::SnvtFileMissing:
        return QStringLiteral("File %1 does not exist").arg(e.file);
    case M::SnvtNotFound: {
        // Each folder that was searched goes on a line of its own, indented by two spaces.
        QString text = QStringLiteral("File SNVT.csv does not exist\r\nSearched in:");
        for (const QString &folder : e.list)
            text += QStringLiteral("\r\n  ") + folder;
        return text;
    }
    case M::NoSuchDeviceRow:
        return QStringLiteral("Device list row %1 does not exist").arg(e.count);
    case M::XifFault:
        // XifFault frames a nested reason with the file and line it was found at.
        return QStringLiteral("%1, line %2: %3").arg(e.file).arg(e.line).arg(reasonOf(e));
    case M::XifNoProgramIdLine:
        return QStringLiteral("the file ends before its Program ID line");
    case M::XifWordMissing:
        return QStringLiteral("word %1 (%2) is missing").arg(e.count).arg(e.name);
    case M::XifWordNotInteger:
        return QStringLiteral("word %1 (%2): '%3' is not a valid integer value").arg(e.count).arg(e.name, e.value);
    case M::XifEndsInRecord:
        return QStringLiteral("the file ends before this line; the NV record of line %1 needs its %2 here")
            .arg(e.count)
            .arg(e.name);
    case M::XifDocumentationEmpty:
        return QStringLiteral("the line is empty; the NV record of line %1 needs its documentation here").arg(e.count);
    case M::XifArrayTooLong:
        return QStringLiteral("word 6 (array element count) %1 would make the NV list exceed %2 rows")
            .arg(e.value)
            .arg(e.count);
    case M::XifNvListFull:
        return QStringLiteral("the NV list would exceed %1 rows").arg(e.count);
    case M::SnvtIndexMissing:
        // count is the number of complete records. Zero gets its own wording; 3 gives "it holds
        // records 0 to 2".
        return QStringLiteral("SNVT index %1 has no record in %2 (%3)")
            .arg(e.value, e.file,
                 e.count == 0 ? QStringLiteral("it holds no complete record")
                              : QStringLiteral("it holds records 0 to %1").arg(e.count - 1));

    case M::TooManyRegisters:
        return QStringLiteral("Number of Modbus-registers > %1").arg(e.count);
    case M::NoNeuronId:
        return QStringLiteral("Device with name: %1 is not assigned an Neuron ID").arg(e.name);
    case M::NoDeviceSubnet:
        return QStringLiteral("Device with name: %1 is not assigned an Subnet").arg(e.name);
    case M::NoDeviceNode:
        return QStringLiteral("Device with name: %1 is not assigned an Node").arg(e.name);
    case M::NoSlaveAddress:
        return QStringLiteral("No slave address assigned");
    case M::IncorrectSlave:
        // The row's name is followed by a dot and the slave value that was rejected.
        return QStringLiteral("Incorrect address Slave:\r\n ") + rowName(e) + QLatin1Char('.') + e.value;
    case M::NoAddress:
        return QStringLiteral("No address assigned:\r\n ") + rowName(e);
    case M::RegisterIntersection:
        // Two rows, each with its padded address; the first also shows value after " + ". Rows
        // dev.a at 12 and dev.b at 13 with value "4" give "dev.a.00012 + 4", a line break, then
        // "dev.b.00013".
        return QStringLiteral("Register intersection: \r\n") + rowName(e, 0) + QLatin1Char('.')
            + paddedAddress(e.rows.value(0).address) + QStringLiteral(" + ") + e.value + QStringLiteral("\r\n")
            + rowName(e, 1) + QLatin1Char('.') + paddedAddress(e.rows.value(1).address);
    case M::DomainTooShort:
        return QStringLiteral("Domain length less than declared");
    case M::NoSubnetNumber:
        return QStringLiteral("No subnet number assigned");
    case M::SubnetTooLarge:
        return QStringLiteral("Subnet number > 255");
    case M::NoNodeNumber:
        return QStringLiteral("No node number assigned");
    case M::NodeTooLarge:
        return QStringLiteral("Node number > 127");
    case M::NoPollPeriod:
        return QStringLiteral("Modbus Poll period value is not set");
    case M::PollPeriodRange:
        return QStringLiteral("Modbus Poll period must be 1..60 sec");
    case M::SlaveAddressRange:
        return QStringLiteral("Slave address must be 1..247");
    case M::NoLonPollPeriod:
        return QStringLiteral("LON Poll period value is not set");
    case M::LonPollPeriodRange:
        return QStringLiteral("LON Poll period must be 50..2500 ms");
    case M::NothingToBuild:
        return QStringLiteral("Nothing to build: the Project list is empty");

    case M::NoDataFileName:
        return QStringLiteral("Cannot write the data file: no file name given");
    case M::CannotWriteFile:
        return QStringLiteral("Cannot write file \"%1\". %2").arg(e.file, e.detail);
    case M::CannotOpenInPlace:
        return QStringLiteral("Cannot write file \"%1\". Cannot open it: %2").arg(e.file, e.detail);
    case M::CannotCreateBeside:
        return QStringLiteral("Cannot write file \"%1\". Cannot create a file beside it: %2").arg(e.file, e.detail);
    case M::WriteTargetIsFolder:
        return QStringLiteral("Cannot write file \"%1\". It is a folder.").arg(e.file);
    case M::WriteFolderMissing:
        return QStringLiteral("Cannot write file \"%1\". The folder \"%2\" does not exist.").arg(e.file, e.folder);
    case M::WriteFolderReadOnly:
        return QStringLiteral("Cannot write file \"%1\". No file can be created in the folder \"%2\" (permission to "
                              "write in the folder is missing).")
            .arg(e.file, e.folder);
    case M::CannotOpenForWriting:
        return QStringLiteral("Cannot open \"%1\" for writing. %2").arg(e.file, e.detail);
    case M::CannotCreateFile:
        return QStringLiteral("Cannot create file \"%1\". %2").arg(e.file, e.detail);
    case M::CannotWriteStandardOutput:
        return QStringLiteral("Cannot write to standard output. %1").arg(e.detail);
    case M::NoOutputFileName:
        return QStringLiteral("Cannot write the file: no file name given");
    case M::OutputIsProjectFile:
        return QStringLiteral("Refused: \"%1\" is the project's own file \"%2\"; writing it there would damage the "
                              "project. Nothing was written.")
            .arg(e.file, e.otherFile);
    case M::DataFileWouldOverwrite:
        return QStringLiteral("Refused: the data file \"%1\" would overwrite %2, a file of the project %3. Nothing "
                              "was written.")
            .arg(e.file, e.otherFile, e.name);
    case M::DataFileEmpty:
        return QStringLiteral("line 0 (header): the file is empty");
    case M::DataLineLength:
        // count is the number of bytes the line really has.
        return QStringLiteral("line %1: %2 bytes instead of 20").arg(e.line).arg(e.count);
    case M::DataLineCheckByte:
        return QStringLiteral("line %1: bad check byte").arg(e.line);
    case M::DataRecordCount:
        // value holds the count the header states, and count holds the number of records found.
        return QStringLiteral("line 0 (header): record count %1, but the file holds %2 records")
            .arg(e.value)
            .arg(e.count);
    case M::DataFileBad:
        return QStringLiteral("%1: %2").arg(e.file, reasonOf(e));

    case M::CannotOpenFile:
        return QStringLiteral("Cannot open file \"%1\": %2").arg(e.file, reasonOf(e));
    case M::CannotReadFile:
        return QStringLiteral("Cannot read file \"%1\": %2").arg(e.file, e.detail);
    case M::FileGrewTooLarge:
        return QStringLiteral("Cannot read file \"%1\": it grew past the %2 bytes such a file can be")
            .arg(e.file)
            .arg(e.count);
    case M::NoFileName:
        return QStringLiteral("no file name given");
    case M::NoSuchFile:
        return QStringLiteral("No such file");
    case M::DanglingLink:
        return QStringLiteral("it is a link to \"%1\", which does not exist").arg(e.otherFile);
    case M::LinkNotFile:
        return QStringLiteral("it is a link to \"%1\", not a file").arg(e.otherFile);
    case M::IsFolder:
        return QStringLiteral("it is a folder");
    case M::NotRegularFile:
        return QStringLiteral("it is not a regular file");
    case M::NotRegularInput:
        return QStringLiteral("it is not a regular file (a device, a FIFO or a socket), so it cannot be read as one");
    case M::DeviceName:
        return QStringLiteral("it names a device, not a file (Windows keeps CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 "
                              "to LPT9 for devices, with any extension)");
    case M::FileTooLarge:
        // value is the file's size as text, and count is the limit it passed.
        return QStringLiteral("it is %1 bytes long, more than the %2 bytes such a file can be")
            .arg(e.value)
            .arg(e.count);

    case M::TextDamaged:
        return QStringLiteral("File \"%1\", %2").arg(e.file, reasonOf(e));
    case M::NotUtf8:
        return QStringLiteral("line %1: not valid UTF-8 text").arg(e.line);
    case M::Utf16Truncated:
        return QStringLiteral("UTF-16 text ends in the middle of a character");
    case M::NotUtf16:
        return QStringLiteral("line %1: not valid UTF-16 text").arg(e.line);
    case M::NoProjectNameToSave:
        return QStringLiteral("Cannot save the project: no file name given");
    case M::NoProjectNameToOpen:
        return QStringLiteral("Cannot open the project: no file name given");
    case M::SaveInterruptedHere:
        return QStringLiteral("Cannot open the project %1: a save of it was interrupted, and it cannot be finished "
                              "since no file can be made in its folder (journal \"%2\")")
            .arg(e.name, e.otherFile);
    case M::ProjectFolderMissing:
        return QStringLiteral("Cannot use the project %1: the folder \"%2\" does not exist").arg(e.name, e.folder);
    case M::ProjectNotUsable:
        return QStringLiteral("Cannot use the project %1: %2").arg(e.name, reasonOf(e));
    case M::ProjectInUse:
        // count is in milliseconds and is shown in seconds, so 2500 reads "2.5 s". An empty detail
        // names "another program" as the holder.
        return QStringLiteral("The project %1 is in use by %2: it still was after %3 s of waiting. Try again when "
                              "that program has finished, or close the project there. Lock file: \"%4\"")
            .arg(e.name, e.detail.isEmpty() ? QStringLiteral("another program") : e.detail)
            .arg(double(e.count) / 1000.0)
            .arg(e.otherFile);
    case M::LockFolderReadOnly:
        return QStringLiteral("Cannot use the project %1: no file can be created in the folder \"%2\" (permission to "
                              "write in the folder is missing), so the project's lock file \"%3\" cannot be made")
            .arg(e.name, e.folder, e.otherFile);
    case M::LockFileNotMade:
        return QStringLiteral("Cannot use the project %1: its lock file \"%2\" cannot be made in the folder \"%3\" "
                              "(is the disk full?)")
            .arg(e.name, e.otherFile, e.folder);
    case M::ProjectFileNotWritten:
        return QStringLiteral("Cannot write file \"%1\": %2").arg(e.file, reasonOf(e));
    case M::ProjectFolderGone:
        return QStringLiteral("Cannot write file \"%1\": the folder \"%2\" does not exist").arg(e.file, e.folder);
    case M::ProjectFolderReadOnly:
        return QStringLiteral("Cannot write file \"%1\": no file can be created in the folder \"%2\" (permission to "
                              "write in the folder is missing)")
            .arg(e.file, e.folder);
    case M::OldContentsNotKept:
        return QStringLiteral("Cannot write file \"%1\": its old contents cannot be kept aside: %2")
            .arg(e.file, e.detail);
    case M::ProjectFileNotReplaced:
        // The journal clause is added only when a journal is named, and each kept-aside pair
        // follows it.
        return QStringLiteral("Cannot write file \"%1\": %2").arg(e.file, e.detail)
            + (e.otherFile.isEmpty() ? QString()
                                     : QStringLiteral("; the journal \"%1\" cannot be marked").arg(e.otherFile))
            + oldContentsKept(e.list);
    case M::SaveNotUndone:
        return QStringLiteral("An interrupted save of the project cannot be undone%1. The journal \"%2\" stays until "
                              "it can.")
            .arg(oldContentsKept(e.list), e.otherFile);
    case M::ProjectNameTooLong: {
        // value holds the name's length in bytes, otherFile's encoded length minus that gives the
        // extra length a save needs, and count is the folder's limit. A 200-byte name with a
        // 212-byte otherFile and a limit of 255 asks for a name of at most 243 bytes.
        const qint64 nameBytes = e.value.toLongLong();
        const qint64 longer = QFile::encodeName(e.otherFile).size() - nameBytes;
        return QStringLiteral("Cannot save the project %1: its name is %2 bytes long, and a save needs names %3 bytes "
                              "longer beside it, more than the %4 bytes this folder allows. Save it under a name of at "
                              "most %5 bytes.")
            .arg(e.name)
            .arg(nameBytes)
            .arg(longer)
            .arg(e.count)
            .arg(e.count - longer);
    }
    case M::ProjectNameNotUtf8:
        return QStringLiteral("Cannot open the project \"%1\": its name is not UTF-8 text, and the tool needs UTF-8 "
                              "names for the project's files. Rename it.")
            .arg(e.file);

    case M::NoDeviceNamed:
        return QStringLiteral("No device named %1 in the Device list").arg(e.name);
    case M::NoNvOfDevice:
        return QStringLiteral("No NV of a device named %1 in the NV list").arg(e.name);
    case M::NoNvWithIdx:
        return QStringLiteral("No NV with Idx %1 of device %2 in the NV list").arg(e.value, e.name);
    case M::ValueNotTaken:
        return QStringLiteral("%1 does not take '%2': %3").arg(e.column, e.value, e.detail);
    case M::ChoiceNotOffered:
        // The NV, device and row number all come from the first listed row.
        return QStringLiteral("%1 %2 is not offered for NV %3 of %4 (Project list row %5)")
            .arg(e.column, e.value, e.rows.value(0).nvName, e.rows.value(0).device)
            .arg(e.rows.value(0).row);
    case M::ProjectExists:
        return QStringLiteral("%1 already exists: new does not overwrite a project").arg(e.file);
    case M::CommandLineFault:
        return e.detail;
    case M::StandardInputUnreadable:
        return QStringLiteral("Cannot read standard input: %1").arg(e.detail);
    case M::StandardInputTooLarge:
        return QStringLiteral("Cannot read standard input: more than the %1 bytes such a file can be").arg(e.count);
    case M::StandardInputNotKept:
        return QStringLiteral("Cannot keep standard input in a temporary file: %1").arg(e.detail);
    case M::PointsNotImported:
        return QStringLiteral("%1 problems; nothing was imported").arg(e.count);
    case M::NoServicePinMessage:
        return QStringLiteral("No service-pin message within %1 s.").arg(e.count);
    case M::CommandFailed:
        return QStringLiteral("The command failed (exit status %1)").arg(e.count);
    case M::WarningRefused:
        return e.detail + QStringLiteral("\r\nRun again with --yes to answer OK.");

    case M::SelectPort:
        return QStringLiteral("Select a serial port");
    case M::GatewayNotDetected:
        return QStringLiteral("The device KORVEX was not detected");
    case M::PortGone:
        return QStringLiteral("The serial port %1 is no longer available. %2").arg(e.name, e.detail);
    case M::CommunicationLost:
        return QStringLiteral("Loss of communication with the device KORVEX");
    case M::ExceptionReply:
        return QStringLiteral("Received exception code: %1").arg(e.name);
    case M::DeviceNameNeeded:
        return QStringLiteral("You need to assign a name to the device");
    case M::DataFileUnreadable:
        return QStringLiteral("Data file '%1' cannot be opened: %2").arg(e.file, reasonOf(e));
    case M::DataFileCorrupted:
        // With a cause, the cause's body is embedded without its code line; without one, the
        // message says only that the file is corrupted.
        return e.cause ? QStringLiteral("Data file '%1' is corrupted at %2").arg(e.file, e.cause->body())
                       : QStringLiteral("Data file '%1' is corrupted").arg(e.file);
    case M::DataFileTooManyRecords:
        // count is the number of records the file holds, and value the most a download sends.
        return QStringLiteral("Data file '%1' holds %2 records: a download sends at most %3 (it counts the records "
                              "+ 1 lines in 16 bits)")
            .arg(e.file)
            .arg(e.count)
            .arg(e.value);
    case M::FileFaultText:
    case M::DataFaultText:
        return e.detail;
    case M::PortFault:
        return e.detail;
    case M::MonitorRefused:
    case M::PointNotWritable:
        return e.detail;
    case M::PointsNotRead:
        // count rows failed out of value rows.
        return QStringLiteral("%1 of %2 rows were not read").arg(e.count).arg(e.value);
    case M::PointWriteFailed:
        return QStringLiteral("Row %1 (%2, %3) was not written: %4")
            .arg(e.rows.value(0).row)
            .arg(e.rows.value(0).device, e.rows.value(0).nvName, e.detail);

    case M::TrafficNotSaved:
        return QStringLiteral("Cannot write %1: %2").arg(e.file, e.detail);
    }
    // The line after the switch gives detail for a message that no case names.
    return e.detail;
}

} // namespace

// Both code() and kind() run classOf again on each call; nothing is cached.
ErrorCode Error::code() const
{
    return classOf(message).code;
}

ErrorKind Error::kind() const
{
    return classOf(message).kind;
}

QString Error::codeText() const
{
    const ErrorCode c = code();
    // The code is shown as "#E" and two zero-padded digits, so a code whose value is 7 reads
    // "#E07". None gives an empty string and no code line.
    return c == ErrorCode::None ? QString() : QStringLiteral("#E%1").arg(int(c), 2, 10, QLatin1Char('0'));
}

QString Error::body() const
{
    return bodyOf(*this);
}

QString Error::text() const
{
    const QString codeLine = codeText();
    // The code line and the body are joined by CRLF, which is the line break the bodies themselves
    // use.
    return codeLine.isEmpty() ? body() : codeLine + QStringLiteral("\r\n") + body();
}

QList<int> Error::rowNumbers() const
{
    QList<int> numbers;
    numbers.reserve(rows.size());
    for (const ErrorRow &r : rows)
        numbers.append(r.row);
    return numbers;
}

// The text, code line included, is worked out from the stored error and encoded as UTF-8 once,
// here.
KorvexError::KorvexError(Error error)
    : m_error(std::move(error))
    , m_utf8(m_error.text().toUtf8())
{ }
