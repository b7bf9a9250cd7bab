// Every seed of the fuzz corpus and every input that once found a fault (fuzz/regressions/) goes
// through its fuzz harness again, in the normal build and in the sanitizer build alike.

#include "harness.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>

namespace {
using Harness = QString (*)(QByteArrayView);

// Each target pairs the folder name its inputs are kept under with the harness that replays them.
struct Target
{
    const char *name;
    Harness harness;
};

// The position of an entry in this table is the value stored in the "target" column, so replay()
// finds the harness again by index.
const Target kTargets[] = {
    {"xif", Fuzz::xifImport},     {"snvt", Fuzz::snvtTable},   {"project", Fuzz::projectFiles},
    {"datafile", Fuzz::dataFile}, {"link", Fuzz::linkReplies},
};
} // namespace

class TstFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TstFuzzReplay::replay_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    const QDir fuzz(QStringLiteral(KORVEX_SOURCE_DIR "/fuzz"));
    int rows = 0;
    // Rows are gathered from fuzz/corpus/<name> and fuzz/regressions/<name> for each target; a
    // folder that does not exist just yields no files.
    for (int t = 0; t < int(std::size(kTargets)); ++t) {
        for (const char *kind : {"corpus", "regressions"}) {
            const QString folder =
                fuzz.filePath(QStringLiteral("%1/%2").arg(QLatin1String(kind), QLatin1String(kTargets[t].name)));
            QDirIterator it(folder, QDir::Files);
            QStringList files;
            while (it.hasNext())
                files << it.next();
            // QDirIterator gives no fixed order, so sorting keeps the row names and their order
            // the same from run to run.
            files.sort();
            for (const QString &file : files) {
                const QString row =
                    QStringLiteral("%1/%2/%3")
                        .arg(QLatin1String(kind), QLatin1String(kTargets[t].name), QFileInfo(file).fileName());
                QTest::newRow(qPrintable(row)) << t << file;
                ++rows;
            }
        }
    }
    // With no inputs at all beside the sources, the test is skipped rather than passing with
    // nothing run.
    if (rows == 0)
        QSKIP("no fuzz inputs found beside the sources");
}

void TstFuzzReplay::replay()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray input = file.readAll();
    // A harness returns an empty string when the input went through without a fault, and the
    // fault's text otherwise.
    const QString fault = kTargets[target].harness(QByteArrayView(input));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(TstFuzzReplay)
#include "tst_fuzz_replay.moc"
