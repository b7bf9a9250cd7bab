#pragma once

#include <QByteArray>
#include <QString>

class TProject;

// The point list as a printable report: a first page with the gateway's settings, the register map
// and the counts, then the table of points (its header repeated on every page).

// The report as a self-contained HTML file (UTF-8, the map drawn inline as SVG).
QByteArray PointListHtml(const TProject &project, const QString &title);

// The report as PDF, laid out by QTextDocument on A4 landscape pages. pageCount receives the
// number of pages. Needs a QGuiApplication.
QByteArray PointListPdf(const TProject &project, const QString &title, int *pageCount = nullptr);

enum class TPointListFormat { Csv, Html, Pdf };

// Writes the point list in a format to path, all or nothing; separator is used by CSV only.
// Throws EFileError naming the file.
void WritePointList(const TProject &project, const QString &path, TPointListFormat format, QChar separator,
                    const QString &title);
