#pragma once

#include "snvt_table.h"

#include <QString>
#include <QStringList>

#include <optional>

class IMessageOutlets;
class Project;

// Word n (from 1) of an XIF line. Words are separated by blanks only (a tab belongs to a word);
// a run of blanks is one separator and a leading blank ends an empty first word. An empty line
// gives an empty word for every n; a non-empty line asked past its last word gives nullopt.
std::optional<QString> xifWord(const QString &line, int n);

// Decodes the bytes of an XIF file: UTF-8 or UTF-16 when it starts with their byte-order mark (the
// mark dropped), windows-1252 otherwise. A DOS end-of-file mark (Ctrl-Z) at the very end is dropped.
QString decodeXifBytes(const QByteArray &bytes);
// Splits text into lines at CR LF, LF or CR; a final line break adds no empty line.
QStringList splitXifLines(const QString &text);

// Reads a device's XIF file into the NV list, one row per NV (per element for an array NV), with
// the types looked up in SNVT.csv, and reconciles the device's "Program ID" with the file's.
class XifImporter
{
public:
    // The NV list never grows past this many data rows through an import.
    static constexpr int kMaxNvRows = 65535;

    XifImporter(Project &project, IMessageOutlets &outlets);

    // Whether the "Import XIF" command may go on for Device list row deviceRow: false for an empty
    // Device list (no message) and for a device that already has NV list rows ("#E01" shown).
    bool canImport(int deviceRow);

    // Imports the file's lines for the device in deviceRow. fileName names the file in the status
    // text and in errors. Returns true when the import ran to its end (status text set), false when
    // it stopped with a message already shown. A malformed record throws KorvexError (file, 1-based
    // line, what was wrong) after putting the NV list back as it was; a Program ID the user accepted
    // stays.
    bool import(const QStringList &lines, const QString &fileName, int deviceRow,
                const SnvtLocation &snvt = SnvtLocation());

    // Reads and decodes the file, then Import(). A file that cannot be opened throws FileError
    // naming it; nothing is changed.
    bool importFile(const QString &path, int deviceRow, const SnvtLocation &snvt = SnvtLocation());

private:
    Project &m_project;
    IMessageOutlets &m_outlets;
};
