#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class IByteSink;
class IProgress;
class Project;

// The point list as a printable report: a first page with the gateway's settings, the register map
// and the counts, then the table of points (its header repeated on every page).

// Each function that makes the report takes an IProgress that it tells of the points done and that
// can stop it (Cancelled thrown, nothing written); none: it runs to the end.

// The report as a self-contained HTML file (UTF-8, the map drawn inline as SVG).
QByteArray pointListHtml(const Project &project, const QString &title, IProgress *progress = nullptr);
// The same written to sink as it is made, a row at a time.
void writePointListHtml(IByteSink &sink, const Project &project, const QString &title, IProgress *progress = nullptr);

// The report as PDF on A4 landscape pages: the first page laid out by QTextDocument, the table of
// points painted a page at a time, so that time and memory grow with the rows alone. pageCount
// receives the number of pages. Needs a QGuiApplication.
QByteArray pointListPdf(const Project &project, const QString &title, int *pageCount = nullptr,
                        IProgress *progress = nullptr);
// The same written to sink as the PDF writer makes it.
void writePointListPdf(IByteSink &sink, const Project &project, const QString &title, int *pageCount = nullptr,
                       IProgress *progress = nullptr);

enum class PointListFormat { Csv, Html, Pdf };

// The format a file name's extension names (csv, html or htm, pdf; any case), or none.
std::optional<PointListFormat> pointListFormatOfName(const QString &fileName);

// The point list in a format; separator is used by CSV only.
QByteArray pointListBytes(const Project &project, PointListFormat format, QChar separator, const QString &title,
                          IProgress *progress = nullptr);

// The point list in a format written to sink as it is made.
void writePointList(IByteSink &sink, const Project &project, PointListFormat format, QChar separator,
                    const QString &title, IProgress *progress = nullptr);

// Writes the point list in a format to path, all or nothing, under the rule for files written outside
// the project (protectedFiles: the project's own files, refused). Throws FileError naming the file.
void writePointList(const Project &project, const QString &path, PointListFormat format, QChar separator,
                    const QString &title, const QStringList &protectedFiles = {}, IProgress *progress = nullptr);
