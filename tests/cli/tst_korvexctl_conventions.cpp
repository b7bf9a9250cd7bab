// korvexctl as scripts use it: --version, usage lines, unknown options, --json documents that agree
// with the text output and keep the exit codes, download --quiet, import-xif --snvt.
#include "model/project.h"
#include "project/project_file.h"
#include "support/data_file_maker.h"
#include "support/fake_outlets.h"
#include "support/korvexctl_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The document on stdout; fails the test (empty object) when stdout is not one JSON document.
QJsonDocument parse(const ToolRun &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    // On a parse failure the parser's reason and the raw output are logged; the caller then works
    // on an empty document, and its comparisons fail.
    if (error.error != QJsonParseError::NoError)
        qWarning("not a JSON document (%s):\n%s", qPrintable(error.errorString()), qPrintable(run.out));
    return document;
}

// The commands named by korvexctl --help.
QStringList commandNames()
{
    QStringList names;
    // listing turns on at the "Commands:" line. Each following line indented by two spaces adds
    // its first word, so "  build   Make ..." gives "build". The first other line after at least
    // one name ends the list.
    bool listing = false;
    for (const QString &line : runKorvexctl({"--help"}).out.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Commands:"))
            listing = true;
        else if (listing && line.startsWith(QLatin1String("  ")))
            names << line.simplified().section(QLatin1Char(' '), 0, 0);
        else if (listing && !names.isEmpty())
            break;
    }
    return names;
}

// A dump line as the text output writes it, made from one record of the JSON document.
QString recordLine(const QJsonObject &r)
{
    // The number is right-aligned in a width of 5, so 1 becomes "    1", as in dump's record
    // lines. Each two-string arg call fills the two lowest markers still unfilled, for example %4
    // and %5.
    return QStringLiteral("%1: device %2, NV %3 %4 %5, SNVT %6, size %7, scale %8 %9 %10, slave %11, %12 %13, %14 %15, "
                          "%16")
        .arg(r["number"].toInt(), 5)
        .arg(r["device"].toString())
        .arg(r["nvIndex"].toInt())
        .arg(r["nvFormat"].toString(), r["access"].toString())
        .arg(r["snvtId"].toInt())
        .arg(r["nvSize"].toInt())
        .arg(r["scaleA"].toInt())
        .arg(r["scaleB"].toInt())
        .arg(r["scaleC"].toInt())
        .arg(r["slave"].toInt())
        .arg(r["registerType"].toString())
        .arg(r["address"].toInt())
        .arg(r["mul"].toString(), r["div"].toString(), r["mbFormat"].toString());
}
} // namespace

// All tests share one temporary folder for the whole run, and runKorvexctl is called without a
// working directory, so every path passed to korvexctl is absolute.
class TstKorvexctlConventions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void version();
    void usageLinesListEveryOption_data();
    void usageLinesListEveryOption();
    void unknownOptionsAreQuotedAsTyped_data();
    void unknownOptionsAreQuotedAsTyped();
    void checkJsonAgreesWithText_data();
    void checkJsonAgreesWithText();
    void dumpJsonAgreesWithText();
    void dumpJsonOfADamagedFile();
    void largeDumpIsTheWholeDocument_data();
    void largeDumpIsTheWholeDocument();
    void portsJson();
    void discoverJson();
    void downloadQuiet();
    void importXifSnvtOption();

private:
    QString copyExampleProject();
    QTemporaryDir m_dir;
    QString m_source;
};

void TstKorvexctlConventions::initTestCase()
{
    // The source folder supplies the example project, the example XIF and SNVT.csv.
    m_source = qEnvironmentVariable("KORVEX_SOURCE_DIR");
    QVERIFY(!m_source.isEmpty());
    QVERIFY(m_dir.isValid());
}

QString TstKorvexctlConventions::copyExampleProject()
{
    for (const char *suffix : {"prj", "sg1", "sg2", "sg3"}) {
        const QString name = QStringLiteral("example.") + QLatin1String(suffix);
        // QFile::copy does not overwrite an existing file, so earlier copies, possibly altered by
        // checkJsonAgreesWithText, are removed first.
        QFile::remove(m_dir.filePath(name));
        // Any failed copy returns an empty path, which the callers reject with QVERIFY.
        if (!QFile::copy(m_source + QStringLiteral("/Projects/") + name, m_dir.filePath(name)))
            return {};
    }
    return m_dir.filePath(QStringLiteral("example.prj"));
}

void TstKorvexctlConventions::version()
{
    const ToolRun longForm = runKorvexctl({"--version"});
    QCOMPARE(longForm.exitCode, 0);
    // The whole output must be "korvexctl", two dotted numbers and one newline; -V must print the
    // same.
    QVERIFY2(QRegularExpression(QStringLiteral("^korvexctl \\d+\\.\\d+\\n$")).match(longForm.out).hasMatch(),
             qPrintable(longForm.out));
    QCOMPARE(runKorvexctl({"-V"}).out, longForm.out);
}

void TstKorvexctlConventions::usageLinesListEveryOption_data()
{
    QTest::addColumn<QString>("command");
    const QStringList names = commandNames();
    // At least ten names guard against the parse silently finding no commands.
    QVERIFY(names.size() >= 10);
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Each long option of a command's Options list is named in its usage line.
void TstKorvexctlConventions::usageLinesListEveryOption()
{
    QFETCH(QString, command);
    const ToolRun run = runKorvexctl({command, "--help"});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    const QString usage = lines.value(0);
    // The first help line is the usage line: the command followed by a space.
    QVERIFY2(usage.startsWith(QStringLiteral("Usage: korvexctl ") + command + QLatin1Char(' ')), qPrintable(usage));
    // "  -o, --output <FILE.dat>  ..." or "  --all  ...": the usage line names it by either form.
    const QRegularExpression optionLine(QStringLiteral("^  (?:(-\\w), )?(--[\\w-]+)"));
    // An option counts as named if it follows whitespace, "[" or "|" and ends at a word boundary.
    // "[-o" matches "-o", but "--allow" does not name "--all". An empty capture, meaning a line
    // with no short form, never matches.
    const auto named = [&usage](const QString &option) {
        return !option.isEmpty()
            && QRegularExpression(QStringLiteral("[\\s\\[|]") + QRegularExpression::escape(option) + "\\b")
                   .match(usage)
                   .hasMatch();
    };
    int options = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = optionLine.match(line);
        if (!match.hasMatch())
            continue;
        ++options;
        QVERIFY2(named(match.captured(1)) || named(match.captured(2)),
                 qPrintable(match.captured(2) + QLatin1String(" missing from ") + usage));
    }
    // Each command must list at least one option, so a help text in another layout cannot pass
    // with nothing checked.
    QVERIFY(options >= 1);
}

void TstKorvexctlConventions::unknownOptionsAreQuotedAsTyped_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("long") << QStringList {"dump", "--colour", "x.dat"} << "korvexctl: Unknown option '--colour'.";
    QTest::newRow("short") << QStringList {"build", "-x", "p.prj"} << "korvexctl: Unknown option '-x'.";
    // The value after "=" is dropped from the quote: "--mode=all" is reported as '--mode'.
    QTest::newRow("long with a value") << QStringList {"check", "--mode=all", "p.prj"}
                                       << "korvexctl: Unknown option '--mode'.";
}

void TstKorvexctlConventions::unknownOptionsAreQuotedAsTyped()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ToolRun run = runKorvexctl(arguments);
    QCOMPARE(run.exitCode, 64);
    // Only the first line of stderr is compared; stdout must stay empty.
    QCOMPARE(run.err.section(QLatin1Char('\n'), 0, 0), message);
    QVERIFY(run.out.isEmpty());
}

void TstKorvexctlConventions::checkJsonAgreesWithText_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("broken");
    QTest::newRow("all, passing") << QStringList {"--all"} << false;
    QTest::newRow("all, two row errors") << QStringList {"--all"} << true;
    QTest::newRow("first error only") << QStringList {} << true;
}

// The same problems, in the same order, and the same exit code as the text output.
void TstKorvexctlConventions::checkJsonAgreesWithText()
{
    QFETCH(QStringList, options);
    QFETCH(bool, broken);
    const QString prj = copyExampleProject();
    QVERIFY(!prj.isEmpty());
    // Clears the addresses of rows 2 and 5 in the copied project and saves it again, giving two
    // row problems.
    if (broken) {
        Project project;
        ProjectFile::open(project, prj);
        project.projectList.setCell(PrjCol::Address, 2, QString());
        project.projectList.setCell(PrjCol::Address, 5, QString());
        FakeOutlets outlets;
        ProjectFile::save(project, prj, QString(), outlets);
    }
    const ToolRun text = runKorvexctl(QStringList {"check"} + options + QStringList {prj});
    const ToolRun json = runKorvexctl(QStringList {"check", "--json"} + options + QStringList {prj});
    QCOMPARE(json.exitCode, text.exitCode);
    QCOMPARE(text.exitCode, broken ? 1 : 0);
    // In JSON mode the whole report is in the document, and nothing goes to stderr.
    QVERIFY(json.err.isEmpty());
    const QJsonObject document = parse(json).object();
    QCOMPARE(document["project"].toString(), prj);
    // The text output has one line per problem, PROJECT:ROW: #CODE ..., in the document's order.
    const QJsonArray problems = document["problems"].toArray();
    const QStringList textLines = text.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(textLines.size(), problems.size());
    for (qsizetype i = 0; i < problems.size(); ++i) {
        const QJsonObject problem = problems.at(i).toObject();
        QVERIFY(problem["text"].toString().contains(problem["code"].toString()));
        // A problem without rows is placed as "PATH: "; otherwise the line starts with its first
        // row number, for example "PATH:2: ".
        const QString place = problem["rows"].toArray().isEmpty()
            ? prj + QLatin1String(": ")
            : QStringLiteral("%1:%2: ").arg(prj).arg(problem["rows"].toArray().first().toInt());
        // The document's code is "E05", the line's "#E05".
        QVERIFY2(textLines.at(i).startsWith(place + QLatin1Char('#') + problem["code"].toString() + QLatin1Char(' ')),
                 qPrintable(textLines.at(i)));
    }
    if (broken) {
        QCOMPARE(document["outcome"].toString(), QStringLiteral("problems"));
        // Without --all, only the first problem is reported; with it, both are.
        QCOMPARE(document["problems"].toArray().size(), options.isEmpty() ? 1 : 2);
        // A failed check gives a null "records".
        QVERIFY(document["records"].isNull());
    } else {
        QCOMPARE(document["outcome"].toString(), QStringLiteral("passed"));
        // A passing check's text count equals the document's "records".
        QCOMPARE(text.out, QStringLiteral("Check passed: %1 records\n").arg(document["records"].toInt()));
    }
}

// Every header field and record of the JSON document is what the text shows.
void TstKorvexctlConventions::dumpJsonAgreesWithText()
{
    const QString prj = copyExampleProject();
    QVERIFY(!prj.isEmpty());
    QCOMPARE(runKorvexctl({"build", prj}).exitCode, 0);
    const QString dat = m_dir.filePath(QStringLiteral("example.dat"));
    const ToolRun text = runKorvexctl({"dump", dat});
    const ToolRun json = runKorvexctl({"dump", "--json", dat});
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(json.exitCode, 0);
    QVERIFY(json.err.isEmpty());
    const QJsonObject document = parse(json).object();
    QCOMPARE(document["file"].toString(), dat);
    QVERIFY(document["error"].isNull());

    const QJsonObject header = document["header"].toObject();
    const QStringList textLines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Returns the rest of the first line that starts with the name and a colon, trimmed: "Subnet:
    // 127" gives "127". A missing field gives an empty string.
    const auto field = [&](const QString &name) {
        for (const QString &line : textLines)
            if (line.startsWith(name + QLatin1Char(':')))
                return line.mid(name.size() + 1).trimmed();
        return QString();
    };
    QCOMPARE(header["domainId"].toString(), field("Domain ID"));
    QCOMPARE(
        QStringLiteral("%1 (index %2)").arg(header["domainLength"].toString()).arg(header["domainLengthIndex"].toInt()),
        field("Domain length"));
    QCOMPARE(header["addressing"].toString(), field("Addressing"));
    QCOMPARE(QString::number(header["subnet"].toInt()), field("Subnet"));
    QCOMPARE(QString::number(header["node"].toInt()), field("Node"));
    QCOMPARE(header["mode"].toString(), field("Mode"));
    QCOMPARE(QString::number(header["slaveAddress"].toInt()), field("Slave address"));
    QCOMPARE(QStringLiteral("%1 (index %2)").arg(header["baudRate"].toString()).arg(header["baudRateIndex"].toInt()),
             field("Baud rate"));
    QCOMPARE(QStringLiteral("%1 ms (index %2)")
                 .arg(header["masterTimeout"].toString())
                 .arg(header["masterTimeoutIndex"].toInt()),
             field("Master timeout"));
    QCOMPARE(header["highRegFirst"].toBool() ? QStringLiteral("on") : QStringLiteral("off"), field("High reg first"));
    QCOMPARE(QString::number(header["records"].toInt()), field("Records"));

    const QJsonArray records = document["records"].toArray();
    // The record lines are taken as the last records.size() text lines, which assumes that the
    // records end the text output.
    const QStringList recordLines = textLines.mid(textLines.size() - records.size());
    QCOMPARE(records.size(), header["records"].toInt());
    // More than ten records make the per-record comparison worth something.
    QVERIFY(records.size() > 10);
    for (qsizetype i = 0; i < records.size(); ++i)
        QCOMPARE(recordLine(records.at(i).toObject()), recordLines.at(i));
}

// A bad line: the same exit code and message as the text dump; the records before it are in the
// document, with the error.
// dump writes its output in pieces as it goes. Both outputs must still be what one whole document
// and one line per record give: the JSON byte for byte as QJsonDocument lays out the parsed tree
// ("schema" first), the text one line per record in order, whatever piece boundary falls where.
void TstKorvexctlConventions::largeDumpIsTheWholeDocument_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("exitCode");
    // Columns: records the file declares, records actually present, expected exit code. A file
    // ending before its declared count exits with 1.
    QTest::newRow("header only") << 0 << 0 << 0;
    QTest::newRow("one record") << 1 << 1 << 0;
    QTest::newRow("6,000 records (many pieces)") << 6000 << 6000 << 0;
    QTest::newRow("file ends early, after 3,000") << 6000 << 3000 << 1;
}

void TstKorvexctlConventions::largeDumpIsTheWholeDocument()
{
    QFETCH(int, records);
    QFETCH(int, present);
    QFETCH(int, exitCode);
    const QString dat = m_dir.filePath(QStringLiteral("large.dat"));
    makeDataFile(dat, records, present);
    const ToolRun json = runKorvexctl({"dump", "--json", dat});
    const ToolRun text = runKorvexctl({"dump", dat});
    QCOMPARE(json.exitCode, exitCode);
    QCOMPARE(text.exitCode, exitCode);

    QJsonObject document = parse(json).object();
    // The document has to carry schema 1 before it is laid out again.
    QCOMPARE(document["schema"].toInt(), 1);
    const QJsonArray list = document["records"].toArray();
    QCOMPARE(list.size(), present);
    // QJsonObject keeps its keys sorted, so toJson would not put "schema" first. It is removed,
    // and the leading "{\n" is replaced: "{\n    \"error\"..." becomes "{\n    \"schema\": 1,\n
    // \"error\"...", in Indented's four-space layout.
    document.remove(QStringLiteral("schema"));
    QByteArray whole = QJsonDocument(document).toJson(QJsonDocument::Indented);
    whole.replace(0, 2, "{\n    \"schema\": 1,\n");
    // Lines compared as every korvexctl run in the tests is (Windows ends them with CR LF).
    QCOMPARE(json.out, QString::fromUtf8(whole));

    const QStringList lines = text.out.split(QLatin1Char('\n'));
    QVERIFY(text.out.endsWith(QLatin1Char('\n')));
    // With 6000 records present, the split gives 12 + 6000 + 1 = 6013 pieces, the last one empty
    // after the final newline.
    QCOMPARE(lines.size(), 12 + present + 1); // the header's twelve lines, the records, the last break
    for (qsizetype i = 0; i < list.size(); ++i)
        QCOMPARE(lines.at(12 + i), recordLine(list.at(i).toObject()));
}

void TstKorvexctlConventions::dumpJsonOfADamagedFile()
{
    const QString dat = m_dir.filePath(QStringLiteral("damaged.dat"));
    // Four records; the returned bytes are the ones written, so they can be damaged and written
    // again.
    QByteArray bytes = makeDataFile(dat, 4);
    bytes[20 * 3 + 5] = char(bytes[20 * 3 + 5] ^ 0x40); // record 3's check byte no longer fits
    QFile file(dat);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    const ToolRun text = runKorvexctl({"dump", dat});
    const ToolRun json = runKorvexctl({"dump", "--json", dat});
    QCOMPARE(text.exitCode, 1);
    QCOMPARE(json.exitCode, 1);
    // The JSON form still writes the same error message to stderr as the text form.
    QCOMPARE(json.err, text.err);
    const QJsonObject document = parse(json).object();
    const QJsonObject error = document["error"].toObject();
    QVERIFY2(text.err.contains(error["message"].toString()), qPrintable(text.err));
    QCOMPARE(error["kind"].toString(), QStringLiteral("data"));
    QCOMPARE(error["file"].toString(), dat);
    QCOMPARE(error["line"].toInt(), 3);
    QCOMPARE(document["records"].toArray().size(), 2);

    const ToolRun missing = runKorvexctl({"dump", "--json", m_dir.filePath(QStringLiteral("none.dat"))});
    // A file that cannot be read still gives one document: the error, with its kind and file.
    QCOMPARE(missing.exitCode, 2);
    const QJsonObject missingDocument = parse(missing).object();
    const QJsonObject missingError = missingDocument["error"].toObject();
    QCOMPARE(missingError["kind"].toString(), QStringLiteral("file"));
    QVERIFY2(missingError["message"].toString().contains("none.dat"), qPrintable(missing.out));
    QCOMPARE(missingDocument["schema"].toInt(), 1);
    // Nothing could be read, so the header is null, but the schema is still there.
    QVERIFY(missingDocument["header"].isNull());
}

void TstKorvexctlConventions::portsJson()
{
    const ToolRun text = runKorvexctl({"ports"});
    const ToolRun json = runKorvexctl({"ports", "--json"});
    QCOMPARE(json.exitCode, 0);
    QStringList fromJson;
    QCOMPARE(parse(json).object()["schema"].toInt(), 1);
    for (const QJsonValue &port : parse(json).object()["ports"].toArray()) {
        const QString name = port["name"].toString();
        const QString description = port["description"].toString();
        // Each port is rebuilt as its text line: the name alone, or the name, a TAB and the
        // description.
        fromJson << (description.isEmpty() ? name : name + QLatin1Char('\t') + description);
    }
    // The same ports, in the same order, as the text listing.
    QCOMPARE(fromJson, text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

// Against the simulated gateway: stdout holds the document alone (the prompt goes to stderr) and it
// says what the text report says.
void TstKorvexctlConventions::discoverJson()
{
#ifdef Q_OS_WIN
    QSKIP("korvex-sim serves the gateway on a pseudo-terminal, which Windows does not have");
#endif
    const QStringList simArguments {
        "--baud", "19200", "--device", "0A1B2C3D4E5F,9000010203040A0B,A1B2C3,23,45,2", "--service-pin-after", "1500"};
    ToolRun text;
    ToolRun json;
    // Each run starts its own simulator instance, scoped to the loop body; only the second run
    // adds --json.
    for (ToolRun *run : {&text, &json}) {
        SimProcess sim(m_dir.path());
        const QString port = sim.start(simArguments);
        QVERIFY(!port.isEmpty());
        QStringList arguments {"discover", "--port", port, "--device", "Valve", "--timeout", "20"};
        if (run == &json)
            arguments << "--json";
        *run = runKorvexctl(arguments, 40000);
        QVERIFY2(run->finished && run->exitCode == 0, qPrintable(describeRun(*run, &sim)));
    }
    // The service-pin prompt goes to stderr, leaving stdout to the document.
    QVERIFY(json.err.contains(QLatin1String("Please press the service pin")));
    const QJsonObject device = parse(json).object();
    // The text report's lines, rebuilt from the document's fields with the text labels.
    const QStringList expected {"Device Name: " + device["deviceName"].toString(),
                                "Neuron ID:   " + device["neuronId"].toString(),
                                "Program ID:  " + device["programId"].toString(),
                                "Domain ID:   " + device["domainId"].toString(),
                                "Subnet:      " + QString::number(device["subnet"].toInt()),
                                "Node:        " + QString::number(device["node"].toInt()),
                                device["configured"].toBool() ? QStringLiteral("State:       configured")
                                                              : QStringLiteral("State:       not configured (U)")};
    // The Neuron ID is the first field of the simulator's --device argument.
    QCOMPARE(device["neuronId"].toString(), QStringLiteral("0A1B2C3D4E5F"));
    for (const QString &line : expected)
        QVERIFY2(text.out.split(QLatin1Char('\n')).contains(line),
                 qPrintable(line + QLatin1String(" in\n") + text.out));
}

// --quiet: no progress, only the final status line; errors as ever.
void TstKorvexctlConventions::downloadQuiet()
{
#ifdef Q_OS_WIN
    QSKIP("korvex-sim serves the gateway on a pseudo-terminal, which Windows does not have");
#endif
    const QString dat = m_dir.filePath(QStringLiteral("quiet.dat"));
    // Six records; the returned bytes are what the simulator must receive.
    const QByteArray bytes = makeDataFile(dat, 6);
    SimProcess sim(m_dir.path());
    const QString port = sim.start({"--baud", "115200"});
    QVERIFY(!port.isEmpty());
    const ToolRun run = runKorvexctl({"download", "--quiet", "--port", port, dat});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describeRun(run, &sim)));
    // With --quiet, stdout holds only the final status line and stderr stays empty.
    QCOMPARE(run.out, QStringLiteral("Download is successful. Please press the reset pin on KORVEX\n"));
    QVERIFY(run.err.isEmpty());
    // The simulator received the data file byte for byte.
    QCOMPARE(sim.received(), bytes);
    sim.stop();

    // The same port after the simulator has stopped: the failure exits with 2 and still writes its
    // error to stderr despite --quiet.
    const ToolRun failed = runKorvexctl({"download", "--quiet", "--port", port, dat}, 60000);
    QCOMPARE(failed.exitCode, 2);
    QVERIFY(failed.out.isEmpty());
    QVERIFY(!failed.err.isEmpty());
}

// --snvt names the table outright; without one found, exit 2 and the folders searched.
void TstKorvexctlConventions::importXifSnvtOption()
{
    const QString prj = copyExampleProject();
    QVERIFY(!prj.isEmpty());
    const QString xif = m_source + QStringLiteral("/examples/xif/room_controller.xif");
    // No --snvt was given and no SNVT.csv is in the folders searched, so the import exits with 2.
    ToolRun run = runKorvexctl({"import-xif", prj, "--device", "Room 1.12", xif});
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = run.err.split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 3), (QStringList {"korvexctl: #E03", "File SNVT.csv does not exist", "Searched in:"}));
    // The project folder is among the folders listed.
    QVERIFY2(run.err.contains(QDir::toNativeSeparators(QDir(m_dir.path()).absolutePath())), qPrintable(run.err));

    run = runKorvexctl({"import-xif", prj, "--device", "Room 1.12", xif, "--snvt", m_dir.filePath("types.csv")});
    QCOMPARE(run.exitCode, 2);
    // A --snvt file that does not exist is reported by its own name alone, with no list of folders
    // searched.
    QCOMPARE(run.err,
             "korvexctl: #E03\nFile " + QDir::toNativeSeparators(m_dir.filePath("types.csv")) + " does not exist\n");

    // The example's device already has its NVs: the table is found and the import refuses the device.
    run = runKorvexctl({"import-xif", prj, "--device", "Room 1.12", xif, "--snvt", m_source + "/SNVT.csv"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QLatin1String("korvexctl: #E01")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TstKorvexctlConventions)
#include "tst_korvexctl_conventions.moc"
