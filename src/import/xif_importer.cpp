/*
 * Turns the bytes of a device's XIF file into NV list rows. decodeXifBytes picks the text encoding
 * and splitXifLines cuts the text into lines. XifImporter::import then checks the Program ID on
 * the fifth line, loads the SNVT table, and hands each line that starts a record to
 * XifRecordReader, writing what it returns. xifWord is the word splitter the record reader uses
 * for every field. The NV list is copied before any record is written and restored if anything
 * throws, while a Program ID already written to the device row stays; canImport is a check of its
 * own that import does not call.
 */
#include "xif_importer.h"

#include "snvt_table.h"
#include "xif_record_reader.h"

#include "model/errors.h"
#include "model/input_file.h"
#include "model/outlets.h"
#include "model/project.h"
#include "model/windows_1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

constexpr int kProgramIdLine = 4;

// Eight pairs of upper-case hexadecimal digits separated by ":".
bool isProgramId(const QString &text)
{
    if (text.size() != 23)
        return false;
    // Positions where (i + 1) % 3 == 0 (2, 5, 8, …) must be colons and all others upper-case hex
    // digits; 23 is 8 pairs plus 7 colons. For example 01:23:45:67:89:AB:CD:EF passes, and the
    // same text in lower case fails.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((i + 1) % 3 == 0) {
            if (c != QLatin1Char(':'))
                return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                     || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

} // namespace

// Walks word by word: end is the next blank or the line's end, and after each word start skips the
// whole blank run. Example: "VAR  a b" asked for word 2 finds "VAR" ending at 3, skips to 5 and
// returns "a". Trailing blanks leave start at the end, so "a  " has no word 2.
std::optional<QString> xifWord(const QString &line, int n)
{
    // Checked before n, so an empty line gives an empty word even for n < 1.
    if (line.isEmpty())
        return QString();
    if (n < 1)
        return std::nullopt;
    const QChar blank = QLatin1Char(' ');
    const qsizetype size = line.size();
    qsizetype start = 0;
    for (int word = 1;; ++word) {
        qsizetype end = line.indexOf(blank, start);
        if (end < 0)
            end = size;
        if (word == n)
            return line.mid(start, end - start);
        start = end;
        while (start < size && line[start] == blank)
            ++start;
        if (start >= size)
            return std::nullopt;
    }
}

QString decodeXifBytes(const QByteArray &bytes)
{
    // Editors that save "Unicode" text write UTF-16 with a byte-order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // FF FE selects little-endian and FE FF big-endian; the two mark bytes are sliced off
        // before decoding.
        QStringDecoder utf16(bytes.startsWith("\xFF") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        QString text = utf16(bytes.sliced(2));
        // In UTF-16 the Ctrl-Z is a whole code unit, so it can only be stripped after decoding.
        if (text.endsWith(QChar(0x1A)))
            text.chop(1);
        return text;
    }
    QByteArray data = bytes;
    // Here the Ctrl-Z is one byte, so it is stripped before decoding, for both UTF-8 and
    // windows-1252.
    if (data.endsWith('\x1A'))
        data.chop(1);
    if (data.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The mark is passed in with the data; a QStringDecoder with default flags drops an
        // initial byte-order mark itself.
        return utf8(data);
    }
    return Windows1252::decode(data);
}

QStringList splitXifLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // Example: "a\r\nb\n\nc" gives "a", "b", "", "c"; a CR directly followed by LF ends one line,
    // not two.
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the last line; empty text gives an empty list.
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

XifImporter::XifImporter(Project &project, IMessageOutlets &outlets)
    : m_project(project)
    , m_outlets(outlets)
{ }

bool XifImporter::canImport(int deviceRow)
{
    const ProjectTable &devices = m_project.deviceList;
    // Row 0 and rows past the end are refused without a message, the same as an empty list.
    if (devices.isEmpty() || deviceRow < 1 || deviceRow >= devices.rowCount())
        return false;
    const QString name = devices.cell(DevCol::DeviceName, deviceRow);
    if (!m_project.nvList.findRows(NvCol::DeviceName, name).isEmpty()) {
        m_outlets.showError(Error {.message = ErrorMessage::NameInNvList, .name = name});
        return false;
    }
    return true;
}

bool XifImporter::import(const QStringList &lines, const QString &fileName, int deviceRow,
                         const SnvtLocation &snvtLocation)
{
    ProjectTable &devices = m_project.deviceList;
    // Unlike canImport, a bad row here throws NoSuchDeviceRow instead of returning false.
    if (deviceRow < 1 || deviceRow >= devices.rowCount())
        throw KorvexError(Error {.message = ErrorMessage::NoSuchDeviceRow, .count = deviceRow});
    // At least five lines are needed so that index kProgramIdLine exists.
    if (lines.size() <= kProgramIdLine)
        throw KorvexError(
            Error {.message = ErrorMessage::XifFault, .file = fileName, .line = kProgramIdLine + 1}.because(
                Error {.message = ErrorMessage::XifNoProgramIdLine}));

    // Program ID of the file against the device's.
    const QString pid = lines.at(kProgramIdLine);
    if (!isProgramId(pid)) {
        m_outlets.showError(Error {.message = ErrorMessage::IncorrectProgramId});
        return false;
    }
    const QString currentPid = devices.cell(DevCol::ProgramId, deviceRow);
    if (currentPid != pid) {
        // An empty Program ID on the device is filled in without asking; a different one is
        // overwritten only after the user confirms. The write comes before the SNVT table loads,
        // so a later failure keeps it.
        if (!currentPid.isEmpty()
            && !m_outlets.askWarning(QStringLiteral("#W01\r\nMismatch of Program ID values\r\n"
                                                    "Current PID:  %1\r\n"
                                                    "PID from XIF: %2\r\n"
                                                    "Press OK to overwrite PID with the value from XIF\r\n"
                                                    "Press Cancel to abort the import XIF\r\n")
                                         .arg(currentPid, pid)))
            return false;
        devices.setCell(DevCol::ProgramId, deviceRow, pid);
    }

    SnvtTable snvt;
    const QString snvtPath = snvtLocation.find();
    // A load that throws FileError leaves the NV list untouched, since nothing has been written to
    // it yet.
    if (snvtPath.isEmpty() || !snvt.load(snvtPath)) {
        m_outlets.showError(snvtLocation.notFoundError());
        return false;
    }

    const QString deviceName = devices.cell(DevCol::DeviceName, deviceRow);
    ProjectTable &nv = m_project.nvList;
    // A malformed record puts the list back as it was, so no half-read device stays behind.
    const ProjectTable before = nv;
    try {
        // The loop always writes into the list's last row, so that row must be blank before the
        // first record.
        if (!nv.isBlankRow(nv.rowCount() - 1))
            nv.appendRow();

        const XifRecordReader reader(lines, fileName, snvt);
        // j jumps past each record's last line, so lines a record consumed, such as its
        // documentation, are never tested again for "VAR ".
        for (int j = 0; j < lines.size();) {
            if (!XifRecordReader::startsRecord(lines.at(j))) {
                ++j;
                continue;
            }
            const XifNvRecord record = reader.read(j);
            // The row count checked against kMaxNvRows for this record: the current count minus 2
            // plus the rows the record fills, at least one. Example: 10 rows and elementCount 3
            // give 10 - 2 + 3 = 11. Computed in qint64 so that a huge count cannot overflow.
            const qint64 rowsAfter = qint64(nv.rowCount()) - 2 + qMax(record.elementCount, 1);
            // An array that does not fit gets the more specific XifArrayTooLong. Both failures
            // throw through fail and so reach the restore below.
            if (record.elementCount > 0 && rowsAfter > kMaxNvRows)
                reader.fail(j,
                            Error {.message = ErrorMessage::XifArrayTooLong,
                                   .value = QString::number(record.elementCount),
                                   .count = kMaxNvRows});
            if (rowsAfter > kMaxNvRows)
                reader.fail(j, Error {.message = ErrorMessage::XifNvListFull, .count = kMaxNvRows});

            // The blank last row receives the record.
            const int row = nv.rowCount() - 1;
            nv.setCell(NvCol::DeviceName, row, deviceName);
            nv.setCell(NvCol::NvName, row, record.name);
            nv.setCell(NvCol::Idx, row, record.idxText);
            nv.setCell(NvCol::Access, row, record.access);
            nv.setCell(NvCol::Snvt, row, record.type.name);
            nv.setCell(NvCol::SnvtId, row, record.snvtIdText);
            nv.setCell(NvCol::Format, row, record.type.format);
            nv.setCell(NvCol::Size, row, record.type.size);
            nv.setCell(NvCol::ScaleA, row, record.type.scaleA);
            nv.setCell(NvCol::ScaleB, row, record.type.scaleB);
            nv.setCell(NvCol::ScaleC, row, record.type.scaleC);
            if (record.description)
                nv.setCell(NvCol::Description, row, *record.description);

            // A negative count: the row is cleared and no new blank row is appended, so it stays
            // the working row.
            if (record.elementCount < 0) {
                // Not a valid count: the NV is dropped and its row serves the next record.
                nv.clearRow(row);
            } else {
                if (record.elementCount > 0) {
                    // The filled row is copied as a template; element 0 reuses the row and each
                    // further element is an appended copy.
                    const TableRow element = nv.tableRow(row);
                    for (int k = 0; k < record.elementCount; ++k) {
                        const int r = k == 0 ? row : nv.appendRow();
                        nv.setRow(r, element);
                        // Example: name nvoTemp, index 7, count 3 gives nvoTemp[0] at 7,
                        // nvoTemp[1] at 8 and nvoTemp[2] at 9; the index is summed in qint64.
                        nv.setCell(NvCol::NvName, r, QStringLiteral("%1[%2]").arg(record.name).arg(k));
                        nv.setCell(NvCol::Idx, r, QString::number(qint64(record.index) + k));
                    }
                }
                // A fresh blank row for the next record.
                nv.appendRow();
            }
            j = record.lastLine + 1;
        }
        // The blank row left for a next record; an empty list keeps its single row.
        nv.deleteRow(nv.rowCount() - 1);
    } catch (...) {
        // Any exception, from the reader or from the table, restores the snapshot before it
        // propagates. The Program ID change lies outside the snapshot.
        nv = before;
        throw;
    }

    // Only the file name part, without its folders.
    m_outlets.setStatusText(QStringLiteral("File %1 uploaded successfully").arg(QFileInfo(fileName).fileName()));
    return true;
}

bool XifImporter::importFile(const QString &path, int deviceRow, const SnvtLocation &snvt)
{
    // The read is bounded by kXifMaxBytes before decoding; if it throws, import has not run, so
    // nothing has changed.
    const QByteArray bytes = InputFile::read(path, InputFile::kXifMaxBytes);
    return import(splitXifLines(decodeXifBytes(bytes)), path, deviceRow, snvt);
}
