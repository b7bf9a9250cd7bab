// export-points: the point list for the Modbus side, as CSV, HTML or PDF.
#include "cli_common.h"
#include "commands.h"

#include "model/errors.h"
#include "model/native_file.h"
#include "model/output_file.h"
#include "model/project.h"
#include "export/point_list.h"
#include "project/project_file.h"
#include "report/point_list_report.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

int cmdExportPoints(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument("project", "The project file (.prj).", "PROJECT.prj");
    const QCommandLineOption format("format", "csv, html or pdf; by default the output file's extension.", "FORMAT");
    const QCommandLineOption output(QStringList {"o", "output"}, "The file to write.", "FILE");
    const QCommandLineOption separator("separator", "The CSV separator: comma (default) or semicolon.", "SEP");
    parser.addOption(format);
    parser.addOption(output);
    parser.addOption(separator);
    if (auto done = parseCommand(parser, args, "PROJECT.prj [--format csv|html|pdf] -o FILE [--separator SEP]",
                                 "Writes the point list for the Modbus side: one line per Project list row with "
                                 "slave, register type, address, register count, format, scaling, access, device "
                                 "and NV. CSV is UTF-8 with a header row; HTML and PDF are a printable report with "
                                 "the gateway's settings and the register map on the first page.",
                                 1, 1))
        return *done;
    const QString tryHelp = QStringLiteral("\nTry 'korvexctl export-points --help'.");
    if (!parser.isSet(output)) {
        return commandLineError(QStringLiteral("Missing -o FILE.") + tryHelp);
    }
    const QString path = parser.value(output);
    if (path.isEmpty())
        return usageError(args, QStringLiteral("-o needs a file name; it is empty."));
    const QString formatName = parser.isSet(format) ? parser.value(format) : QFileInfo(path).suffix();
    // The same rule as the window's export: a name with the format as its extension.
    const std::optional<PointListFormat> chosen = pointListFormatOfName(QStringLiteral("file.") + formatName);
    if (!chosen) {
        return commandLineError((parser.isSet(format)
                                     ? QStringLiteral("Unknown format '%1': csv, html or pdf.").arg(formatName)
                                     : QStringLiteral("Say --format csv, html or pdf: the extension of %1 names "
                                                      "none of them.")
                                           .arg(path))
                                + tryHelp);
    }
    QChar sep = QLatin1Char(',');
    if (parser.isSet(separator)) {
        const QString name = parser.value(separator).toLower();
        if (name == QLatin1String("semicolon") || name == QLatin1String(";"))
            sep = QLatin1Char(';');
        else if (name != QLatin1String("comma") && name != QLatin1String(",")) {
            return commandLineError(QStringLiteral("Unknown separator '%1': comma or semicolon.").arg(name) + tryHelp);
        }
    }

    const QString prjPath = parser.positionalArguments().first();
    Project project;
    openProjectAsShown(project, prjPath);
    // A project that cannot be listed is refused before the output is touched.
    checkPointListRows(project);
    const QString title = QFileInfo(prjPath).fileName();
    // The name as the shell gave it: one that is not UTF-8 text does not survive the way into a QString.
    const QByteArray rawPath = rawOptionValue("o", "output");
    const QByteArray nativePath = rawPath.isEmpty() ? NativeFile::encodeName(path) : rawPath;
    if (path == QLatin1String("-") || OutputFile::isStandardOutput(nativePath)) {
        // Standard output holds the point list alone.
        NativeFile::setBinary(stdout); // the bytes as they are, no CR added under Windows
        StandardOutputSink out;
        writePointList(out, project, *chosen, sep, title);
        out.flush();
        return Exit::Ok;
    }
    OutputFile::Stream out(nativePath, path, ProjectFile::ownFileNames(prjPath));
    writePointList(out, project, *chosen, sep, title);
    out.commit();
    printOut(path);
    return Exit::Ok;
}
