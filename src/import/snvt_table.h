#pragma once

#include <QString>
#include <QStringList>

// One record of SNVT.csv: the facts the NV list shows for a standard type. All fields stay text;
// their users convert them.
struct TSnvtEntry
{
    QString Name;
    QString Format;
    QString Size;
    QString ScaleA;
    QString ScaleB;
    QString ScaleC;

    bool operator==(const TSnvtEntry &) const = default;
};

// The table of standard network variable types. The file is one flat run of fields; record k is
// fields 6k..6k+5 and describes SNVT index k, so the position alone decides the type.
class TSnvtTable
{
public:
    static constexpr int kFieldsPerRecord = 6;

    // False (and nothing read) when no file of that name exists. A file that exists but cannot be
    // read throws EFileError naming it. The file is UTF-8 (a byte-order mark skipped), or UTF-16 with
    // its byte-order mark.
    bool Load(const QString &fileName);
    // Splits text into fields; sourceName is the file named in errors of Entry().
    void Parse(const QString &text, const QString &sourceName = QStringLiteral("SNVT.csv"));

    // The field splitting rules on their own: whitespace is every code 1..32, ";" with whitespace
    // around it is one separator, a run of whitespace is one too, "..." quotes a field ("" = ").
    static QStringList SplitFields(const QString &text);

    // Record k; throws EKorvexError naming the index and the file when its six fields do not all exist.
    TSnvtEntry Entry(int k) const;
    // Number of complete records.
    int RecordCount() const { return int(m_fields.size() / kFieldsPerRecord); }
    const QStringList &Fields() const { return m_fields; }
    const QString &SourceName() const { return m_sourceName; }

private:
    QStringList m_fields;
    QString m_sourceName = QStringLiteral("SNVT.csv");
};

// Where an import takes SNVT.csv from: one file named outright (the bare "SNVT.csv" by default, which
// is the working directory's), or the first of a list of folders that holds one.
class TSnvtLocation
{
public:
    TSnvtLocation(const QString &file = QStringLiteral("SNVT.csv")); // NOLINT: a file name is a location
    static TSnvtLocation Search(const QStringList &folders);
    // The working directory first (a table there wins), then the open project's folder (none when
    // empty), then the installed data folder.
    static TSnvtLocation Standard(const QString &projectFolder);

    // The file to load, or an empty text when none exists.
    QString Find() const;
    // "#E03\r\nFile SNVT.csv does not exist", then the folders searched, one to a line.
    QString NotFoundMessage() const;
    const QStringList &Folders() const { return m_folders; }

private:
    QString m_file;
    QStringList m_folders;
};

// <prefix>/share/korvex-tool of the running program, found from the folder of its executable so that
// a relocated install finds its own; empty without a QCoreApplication.
QString InstalledDataFolder();
