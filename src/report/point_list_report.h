#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Project;

// The point list as a printable report: a first page with the gateway's settings, the register map
// and the counts, then the table of points (its header repeated on every page).

// The report as a self-contained HTML file (UTF-8, the map drawn inline as SVG).
QByteArray pointListHtml(const Project &project, const QString &title);

// The report as PDF, laid out by QTextDocument on A4 landscape pages. pageCount receives the
// number of pages. Needs a QGuiApplication.
QByteArray pointListPdf(const Project &project, const QString &title, int *pageCount = nullptr);

enum class PointListFormat { Csv, Html, Pdf };

// The point list in a format; separator is used by CSV only.
QByteArray pointListBytes(const Project &project, PointListFormat format, QChar separator, const QString &title);

// Writes the point list in a format to path, all or nothing, under the rule for files written outside
// the project (protectedFiles: the project's own files, refused). Throws FileError naming the file.
void writePointList(const Project &project, const QString &path, PointListFormat format, QChar separator,
                    const QString &title, const QStringList &protectedFiles = {});
