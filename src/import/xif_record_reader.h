#pragma once

#include "snvt_table.h"

#include "model/error.h"

#include <QString>
#include <QStringList>

#include <optional>

// One NV record of an XIF file as the NV list takes it.
struct XifNvRecord
{
    QString name;         // word 2 of the record's first line
    QString idxText;      // word 3, as written
    int index = 0;        // word 3 as a number
    int elementCount = 0; // word 6; 0 = not an array
    QString access;       // "R" or "W"
    QString snvtIdText;   // word 1 of the type line, as written
    SnvtEntry type;       // from SNVT.csv; Format and Size worked out from the field lines for index "0"
    std::optional<QString> description;
    int lastLine = 0; // 0-based index of the record's last line
};

// Reads NV records out of the lines of an XIF file. A malformed record throws KorvexError
// (ErrorMessage::XifFault) naming the file, the 1-based line and what was wrong.
class XifRecordReader
{
public:
    XifRecordReader(const QStringList &lines, const QString &fileName, const SnvtTable &snvt);

    // Only a line that begins with "VAR " starts a record; the text may recur further in a line
    // (comments, documentation) without meaning one.
    static bool startsRecord(const QString &line);

    // The record whose first line is line v (0-based).
    XifNvRecord read(int v) const;

    // Throws the malformed-record error for line (0-based): ErrorMessage::XifFault naming the file and
    // line, because of what.
    [[noreturn]] void fail(int line, Error what) const;

private:
    const QString &needLine(int i, int recordLine, const char *role) const;
    QString word(int i, int n, const char *role) const;
    int number(int i, int n, const char *role) const;
    void readFieldLines(int v, int t, XifNvRecord &record) const;

    const QStringList &m_lines;
    QString m_fileName;
    const SnvtTable &m_snvt;
};
