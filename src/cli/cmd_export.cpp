// export-points: the point list for the Modbus side, as CSV, HTML or PDF.
#include "cli_common.h"
#include "commands.h"

#include "model/project.h"
#include "report/point_list_report.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
std::optional<TPointListFormat> formatNamed(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("csv"))
        return TPointListFormat::Csv;
    if (lower == QLatin1String("html") || lower == QLatin1String("htm"))
        return TPointListFormat::Html;
    if (lower == QLatin1String("pdf"))
        return TPointListFormat::Pdf;
    return std::nullopt;
}
} // namespace

int CmdExportPoints(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption format("format", "csv, html or pdf; by default the output file's extension.", "FORMAT");
    const QCommandLineOption output(QStringList {"o", "output"}, "The file to write.", "FILE");
    const QCommandLineOption separator("separator", "The CSV separator: comma (default) or semicolon.", "SEP");
    parser.addOption(format);
    parser.addOption(output);
    parser.addOption(separator);
    if (auto done = ParseCommand(parser, args, "PROJECT.prj [--format csv|html|pdf] -o FILE [--separator SEP]",
                                 "Writes the point list for the Modbus side: one line per Project list row with "
                                 "slave, register type, address, register count, format, scaling, access, device "
                                 "and NV. CSV is UTF-8 with a header row; HTML and PDF are a printable report with "
                                 "the gateway's settings and the register map on the first page.",
                                 1, 1))
        return *done;
    const QString tryHelp = QStringLiteral("\nTry 'korvexctl export-points --help'.");
    if (!parser.isSet(output)) {
        PrintErr(QStringLiteral("Missing -o FILE.") + tryHelp);
        return Exit::Usage;
    }
    const QString path = parser.value(output);
    const QString formatName = parser.isSet(format) ? parser.value(format) : QFileInfo(path).suffix();
    const std::optional<TPointListFormat> chosen = formatNamed(formatName);
    if (!chosen) {
        PrintErr((parser.isSet(format) ? QStringLiteral("Unknown format '%1': csv, html or pdf.").arg(formatName)
                                       : QStringLiteral("Say --format csv, html or pdf: the extension of %1 names "
                                                        "none of them.")
                                             .arg(path))
                 + tryHelp);
        return Exit::Usage;
    }
    QChar sep = QLatin1Char(',');
    if (parser.isSet(separator)) {
        const QString name = parser.value(separator).toLower();
        if (name == QLatin1String("semicolon") || name == QLatin1String(";"))
            sep = QLatin1Char(';');
        else if (name != QLatin1String("comma") && name != QLatin1String(",")) {
            PrintErr(QStringLiteral("Unknown separator '%1': comma or semicolon.").arg(name) + tryHelp);
            return Exit::Usage;
        }
    }

    const QString prjPath = parser.positionalArguments().first();
    TProject project;
    OpenProjectAsShown(project, prjPath);
    WritePointList(project, path, *chosen, sep, QFileInfo(prjPath).fileName());
    PrintOut(path);
    return Exit::Ok;
}
