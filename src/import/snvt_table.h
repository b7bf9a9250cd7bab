#pragma once

#include "model/error.h"

#include <QString>
#include <QStringList>

// One record of SNVT.csv: the facts the NV list shows for a standard type. All fields stay text;
// their users convert them.
struct SnvtEntry
{
    QString name;
    QString format;
    QString size;
    QString scaleA;
    QString scaleB;
    QString scaleC;

    bool operator==(const SnvtEntry &) const = default;
};

// The table of standard network variable types. The file is one flat run of fields; record k is
// fields 6k..6k+5 and describes SNVT index k, so the position alone decides the type.
class SnvtTable
{
public:
    static constexpr int kFieldsPerRecord = 6;

    // False (and nothing read) when no file of that name exists. A file that exists but cannot be
    // read throws FileError naming it. The file is UTF-8 (a byte-order mark skipped), or UTF-16 with
    // its byte-order mark.
    bool load(const QString &fileName);
    // Splits text into fields; sourceName is the file named in errors of Entry().
    void parse(const QString &text, const QString &sourceName = QStringLiteral("SNVT.csv"));

    // The field splitting rules on their own: whitespace is every code 1..32, ";" with whitespace
    // around it is one separator, a run of whitespace is one too, "..." quotes a field ("" = ").
    static QStringList splitFields(const QString &text);

    // Record k; throws KorvexError (ErrorMessage::SnvtIndexMissing) naming the index and the file when
    // its six fields do not all exist.
    SnvtEntry entry(int k) const;
    // Number of complete records.
    int recordCount() const { return int(m_fields.size() / kFieldsPerRecord); }
    const QStringList &fields() const { return m_fields; }
    const QString &sourceName() const { return m_sourceName; }

private:
    QStringList m_fields;
    QString m_sourceName = QStringLiteral("SNVT.csv");
};

// Where an import takes SNVT.csv from: one file named outright (the bare "SNVT.csv" by default, which
// is the working directory's), or the first of a list of folders that holds one.
class SnvtLocation
{
public:
    SnvtLocation(const QString &file = QStringLiteral("SNVT.csv")); // NOLINT: a file name is a location
    static SnvtLocation search(const QStringList &folders);
    // The working directory first (a table there wins), then the open project's folder (none when
    // empty), then the installed data folder.
    static SnvtLocation standard(const QString &projectFolder);

    // The file to load, or an empty text when none exists.
    QString find() const;
    // "#E03\r\nFile SNVT.csv does not exist", then the folders searched, one to a line.
    Error notFoundError() const;
    const QStringList &folders() const { return m_folders; }

private:
    QString m_file;
    QStringList m_folders;
};

// <prefix>/share/korvex-tool of the running program, found from the folder of its executable so that
// a relocated install finds its own; empty without a QCoreApplication.
QString installedDataFolder();
