#pragma once

// The fuzz harnesses: one function per input the tool reads from outside. Each takes the raw bytes
// of one input, runs it through the real code, and checks what must hold for any input. It returns
// an empty text when everything held, else what went wrong; a crash, a sanitizer report or an
// assertion ends the process on its own. The libFuzzer targets (fuzz/fuzz_entry.cpp) and the replay
// test of the saved inputs (tests/drills/tst_fuzz_replay.cpp) both call them.

#include <QByteArrayView>
#include <QString>

namespace Fuzz {

// An XIF file imported for the one device of a small project, with a fixed SNVT table.
QString xifImport(QByteArrayView input);

// SNVT.csv: the field splitter and the Entry lookups.
QString snvtTable(QByteArrayView input);

// The project file set: settings and the three table files, cut apart at kFileSeparator, opened,
// saved and opened again.
QString projectFiles(QByteArrayView input);
inline constexpr char kFileSeparator[] = "\x1F"
                                         "sg"
                                         "\x1F";

// A configuration data file: `korvexctl dump` and the download's line checks.
QString dataFile(QByteArrayView input);

// The gateway link: a script of bytes arriving, pauses, and user commands during each operation.
QString linkReplies(QByteArrayView input);

// A folder of the process's own for the files the harnesses write (removed at exit).
QString scratchPath(const QString &name);

} // namespace Fuzz
