// The point list exports (PDF, HTML, CSV) at 1,000, 4,000, 16,000 and 65,535 rows: time and peak
// memory of each, measured in a process of its own so that one size's memory does not hide in
// another's. A linear export takes about four times as long on four times the rows.
// Usage: bench_report [FORMAT ...]          the table (formats pdf, html, csv; default all three)
//        bench_report --one FORMAT ROWS [FILE]
//                                           one export; prints "<ms> <peak KiB> <bytes> <pages> <base KiB>"
//                                           (base: the peak with the project made, before the export),
//                                           the export written in pieces to FILE (default /dev/null)
#include "bench_projects.h"

#include "model/byte_sink.h"
#include "model/output_file.h"
#include "report/point_list_report.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>

#include <sys/resource.h>

namespace {
constexpr int kSizes[] = {1000, 4000, 16000, 65535};

long peakKib()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Counts what passes on to the output.
class CountingSink : public IByteSink
{
public:
    explicit CountingSink(IByteSink &out)
        : m_out(out)
    { }
    void write(QByteArrayView bytes) override
    {
        m_count += bytes.size();
        m_out.write(bytes);
    }
    qint64 count() const { return m_count; }

private:
    IByteSink &m_out;
    qint64 m_count = 0;
};

// One export written as korvexctl writes it: in pieces as it is made, to FILE or to /dev/null.
int exportOnce(const QString &format, int rows, const QString &file)
{
    const Project project = BenchProject::make(rows, Mark::Accepted, rows);
    const long base = peakKib();
    QElapsedTimer timer;
    timer.start();
    OutputFile::Stream out(file.isEmpty() ? QStringLiteral("/dev/null") : file);
    CountingSink counted(out);
    int pages = 0;
    if (format == QLatin1String("pdf"))
        writePointListPdf(counted, project, QStringLiteral("bench.prj"), &pages);
    else if (format == QLatin1String("html"))
        writePointListHtml(counted, project, QStringLiteral("bench.prj"));
    else
        writePointList(counted, project, PointListFormat::Csv, QLatin1Char(','), QStringLiteral("bench.prj"));
    out.commit();
    const qint64 ms = timer.elapsed();
    std::printf("%lld %ld %lld %d %ld\n", qint64(ms), peakKib(), counted.count(), pages, base);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if ((args.size() == 3 || args.size() == 4) && args.at(0) == QLatin1String("--one"))
        return exportOnce(args.at(1), args.at(2).toInt(), args.value(3));
    const QStringList formats = args.isEmpty() ? QStringList {"pdf", "html", "csv"} : args;
    // "project MiB": the peak with the project made, before the export; the export's own share is
    // the difference.
    std::printf("%-6s %8s %10s %10s %10s %12s %8s %12s\n", "format", "rows", "ms", "ms/1k rows", "peak MiB",
                "project MiB", "pages", "bytes");
    for (const QString &format : formats) {
        for (int rows : kSizes) {
            QProcess one;
            one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            one.start(app.applicationFilePath(), {"--one", format, QString::number(rows)});
            if (!one.waitForFinished(-1) || one.exitCode() != 0) {
                std::printf("%-6s %8d failed\n", qPrintable(format), rows);
                continue;
            }
            const QStringList figures =
                QString::fromLatin1(one.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            const double ms = figures.value(0).toDouble();
            std::printf("%-6s %8d %10.0f %10.1f %10.1f %12.1f %8s %12s\n", qPrintable(format), rows, ms,
                        ms * 1000 / rows, figures.value(1).toDouble() / 1024, figures.value(4).toDouble() / 1024,
                        qPrintable(figures.value(3)), qPrintable(figures.value(2)));
            std::fflush(stdout);
        }
    }
    return 0;
}
