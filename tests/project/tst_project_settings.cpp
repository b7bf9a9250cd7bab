/*
 * Checks the conversion between settings file text and StoredSettings. SettingsText::read takes
 * the COMMUNICATION, MODBUS SETTINGS and LON SETTINGS sections of INI-style text, and falls back
 * to fixed defaults for values that are missing or do not parse. SettingsText::write renders
 * settings as a fresh file, or updates existing text in place. Most read cases go through
 * readWith, which wraps the given lines in all three sections. The write cases use
 * changedSettings, whose MODBUS and LON values all differ from the defaults. Update cases check
 * that comments, foreign sections and foreign keys survive, and that saving twice changes nothing
 * the second time.
 */
#include "project/settings_file.h"

#include <QtTest>

// Registers StoredSettings with the meta-type system so it can be a QTest data column and be taken
// out again with QFETCH in writeThenRead.
Q_DECLARE_METATYPE(StoredSettings)

namespace {
// The settings of a file holding only the given MODBUS and LON lines.
StoredSettings readWith(const QString &modbusLines, const QString &lonLines = QString())
{
    // The COMMUNICATION section always carries a port, so each case varies only the MODBUS and LON
    // lines. An empty argument leaves just the section header and a blank line, which read must
    // treat as all keys missing.
    return SettingsText::read("[COMMUNICATION]\r\nSerial port=COM3\r\n[MODBUS SETTINGS]\r\n" + modbusLines
                              + "\r\n[LON SETTINGS]\r\n" + lonLines + "\r\n");
}

// Every MODBUS and LON field differs from its default, so a round trip or in-place update that
// drops or swaps any of them shows up as a mismatch. The brace lists follow the field order that
// newFileInWrittenOrder shows being written.
StoredSettings changedSettings()
{
    StoredSettings s;
    s.serialPort = "/dev/ttyUSB0";
    // The index fields use edge positions: baud 7 and master timeout 0 are the last and first
    // valid positions, as listPositions shows.
    s.modbus = {7, "247", 0, "1", true, false};
    // Domain length 2 is the last valid position of its list.
    s.lon = {"0", "0", 2, "0123456789AB", true, true, "2500"};
    return s;
}

// Counts whole lines equal to the given one, ignoring case, after splitting on CR LF only. "Baud
// rate=7" counts for "baud rate=7", but "Baud rate=70" does not.
int countLines(const QString &text, const QString &line)
{
    int n = 0;
    for (const QString &l : text.split("\r\n"))
        if (l.compare(line, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}
} // namespace

class TstProjectSettings : public QObject
{
    Q_OBJECT
private slots:
    void onlyCommunicationSectionGivesDefaults()
    {
        // With no MODBUS or LON section, every field of those two groups must equal a
        // default-constructed value. The port from the one present section is still taken.
        const StoredSettings s = SettingsText::read("[COMMUNICATION]\r\nSerial port=COM7\r\n");
        QCOMPARE(s.serialPort, QString("COM7"));
        QCOMPARE(s.modbus, ModbusSettings());
        QCOMPARE(s.lon, LonSettings());
        // The defaults as the file format fixes them, not merely as the model happens to start.
        QCOMPARE(s.modbus.baudRateIndex, 3);
        QCOMPARE(s.modbus.slaveAddress, QString("1"));
        QCOMPARE(s.modbus.masterTimeoutIndex, 6);
        QCOMPARE(s.modbus.pollPeriod, QString("60"));
        QCOMPARE(s.modbus.isMaster, false);
        QCOMPARE(s.modbus.highRegFirst, true);
        QCOMPARE(s.lon.gatewaySubnet, QString("127"));
        QCOMPARE(s.lon.gatewayNode, QString("127"));
        QCOMPARE(s.lon.domainLengthIndex, 0);
        QCOMPARE(s.lon.domainId, QString("2C"));
        QCOMPARE(s.lon.addressingNeuronId, false);
        QCOMPARE(s.lon.buffering, false);
        QCOMPARE(s.lon.lonPollPeriod, QString("50"));
    }

    void emptyOrForeignFileGivesDefaults_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::newRow("empty") << QString();
        QTest::newRow("foreign sections only") << QString("[Window]\r\nLeft=10\r\n");
        // Control bytes, a blank key name and an unclosed bracket must not make read fail; they
        // only yield defaults.
        QTest::newRow("not an INI file") << QString("\x01\x02 hello =\r\n[[x\r\n");
    }
    void emptyOrForeignFileGivesDefaults()
    {
        QFETCH(QString, ini);
        // The whole structure is compared, so the serial port also keeps its default when no
        // COMMUNICATION section exists.
        QCOMPARE(SettingsText::read(ini), StoredSettings());
    }

    void isMaster_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("master");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        // Any value that parses as an integer and is non-zero means master, so "2" and "-1" both
        // give true.
        QTest::newRow("2 is non-zero") << "2" << true;
        QTest::newRow("-1 is non-zero") << "-1" << true;
        // Text that does not parse as an integer, including "" and "1.0", falls back to the
        // default false.
        QTest::newRow("yes is not an integer") << "yes" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("1.0 is not an integer") << "1.0" << false;
    }
    void isMaster()
    {
        QFETCH(QString, value);
        QFETCH(bool, master);
        QCOMPARE(readWith("Is master=" + value).modbus.isMaster, master);
    }

    void msbDefaultsToOn_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("on");
        QTest::newRow("missing") << "" << true;
        QTest::newRow("0") << "msb=0" << false;
        // Unlike "Is master", an unparsable value falls back to the default true, so only a parsed
        // 0 switches the flag off.
        QTest::newRow("not a number") << "msb=off" << true;
    }
    void msbDefaultsToOn()
    {
        QFETCH(QString, line);
        QFETCH(bool, on);
        QCOMPARE(readWith(line).modbus.highRegFirst, on);
    }

    // The stored numbers are positions in a list: baud 0..7, master timeout 0..6, domain length
    // 0..2. An integer outside that range gives -1, no choice, while text that is not an integer
    // gives the default (3, 6 and 0).
    void listPositions_data()
    {
        QTest::addColumn<QString>("modbus");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("domainLength");
        QTest::newRow("last positions") << "Baud rate=7\r\nMaster timeout=6"
                                        << "Length domain=2" << 7 << 6 << 2;
        QTest::newRow("first positions") << "Baud rate=0\r\nMaster timeout=0"
                                         << "Length domain=0" << 0 << 0 << 0;
        QTest::newRow("past the end: no choice") << "Baud rate=8\r\nMaster timeout=7"
                                                 << "Length domain=3" << -1 << -1 << -1;
        QTest::newRow("negative: no choice") << "Baud rate=-1\r\nMaster timeout=-5"
                                             << "Length domain=-1" << -1 << -1 << -1;
        // 9600 parses as an integer but lies past position 7, so it reads as -1 rather than being
        // taken as a baud rate.
        QTest::newRow("a value instead of its position: no choice") << "Baud rate=9600\r\nMaster timeout=1000"
                                                                    << "Length domain=6" << -1 << -1 << -1;
        // "1 byte" does not parse as a whole integer, so the domain length takes its default 0,
        // not 1.
        QTest::newRow("not a number: default") << "Baud rate=fast\r\nMaster timeout=x"
                                               << "Length domain=1 byte" << 3 << 6 << 0;
    }
    void listPositions()
    {
        QFETCH(QString, modbus);
        QFETCH(QString, lon);
        QFETCH(int, baud);
        QFETCH(int, timeout);
        QFETCH(int, domainLength);
        const StoredSettings s = readWith(modbus, lon);
        QCOMPARE(s.modbus.baudRateIndex, baud);
        QCOMPARE(s.modbus.masterTimeoutIndex, timeout);
        QCOMPARE(s.lon.domainLengthIndex, domainLength);
    }

    void textValuesAsStored_data()
    {
        QTest::addColumn<QString>("lon");
        QTest::addColumn<QString>("domainId");
        QTest::newRow("present") << "Domain id=00FF"
                                 << "00FF";
        // A present but empty value overrides the default "2C" instead of falling back to it.
        QTest::newRow("present but empty") << "Domain id="
                                           << "";
        QTest::newRow("missing") << ""
                                 << "2C";
        QTest::newRow("not validated here") << "Domain id=xyz"
                                            << "xyz";
    }
    void textValuesAsStored()
    {
        QFETCH(QString, lon);
        QFETCH(QString, domainId);
        QCOMPARE(readWith(QString(), lon).lon.domainId, domainId);
    }

    void quotedValue()
    {
        // A double-quoted value loses its quotes but keeps the blanks inside them, while an
        // unquoted value is trimmed at both ends.
        QCOMPARE(readWith("Slave address=\" 12\"").modbus.slaveAddress, QString(" 12"));
        QCOMPARE(readWith("Slave address=  12  ").modbus.slaveAddress, QString("12"));
    }

    void namesMatchWithoutCase()
    {
        // Section and key names match regardless of case, and bare LF line ends are accepted as
        // well as CR LF. The key names themselves must be spelled exactly as the format has them.
        const StoredSettings s = SettingsText::read("[communication]\nSERIAL PORT=COM9\n"
                                                    "[Modbus Settings]\nis MASTER=1\nmaster POOLING=9\n"
                                                    "[lon settings]\nLON POOLUNG=700\nBUF=1\n");
        QCOMPARE(s.serialPort, QString("COM9"));
        QVERIFY(s.modbus.isMaster);
        QCOMPARE(s.modbus.pollPeriod, QString("9"));
        QCOMPARE(s.lon.lonPollPeriod, QString("700"));
        QVERIFY(s.lon.buffering);
    }

    void newFileInWrittenOrder()
    {
        // With no existing text, write gives a fixed order with CR LF line ends and two blank
        // lines between sections. Flags are written as 1 or 0, and list choices as their
        // positions.
        const QString text = SettingsText::write(QString(), changedSettings());
        QCOMPARE(text,
                 QString("[COMMUNICATION]\r\n"
                         "Serial port=/dev/ttyUSB0\r\n"
                         "\r\n"
                         "\r\n"
                         "[MODBUS SETTINGS]\r\n"
                         "Baud rate=7\r\n"
                         "Slave address=247\r\n"
                         "Master timeout=0\r\n"
                         "Master pooling=1\r\n"
                         "Is master=1\r\n"
                         "msb=0\r\n"
                         "\r\n"
                         "\r\n"
                         "[LON SETTINGS]\r\n"
                         "Subnet=0\r\n"
                         "Node=0\r\n"
                         "Length domain=2\r\n"
                         "Domain id=0123456789AB\r\n"
                         "Addressing nid=1\r\n"
                         "buf=1\r\n"
                         "Lon poolung=2500\r\n"));
    }

    void writeThenRead_data()
    {
        QTest::addColumn<StoredSettings>("settings");
        QTest::newRow("defaults") << StoredSettings();
        QTest::newRow("changed") << changedSettings();
        // Whatever write emits for -1 must read back as -1, not as the default. An empty slave
        // address must read back as empty, not as "1".
        StoredSettings noChoice;
        noChoice.modbus.baudRateIndex = -1;
        noChoice.modbus.masterTimeoutIndex = -1;
        noChoice.lon.domainLengthIndex = -1;
        noChoice.modbus.slaveAddress = "";
        QTest::newRow("no choice and empty text") << noChoice;
        StoredSettings blanks;
        // Read trims unquoted values, so write must emit values with blanks at their ends in a
        // form that read keeps.
        blanks.lon.domainId = " 2C ";
        blanks.modbus.pollPeriod = "   ";
        QTest::newRow("blanks at the ends") << blanks;
        StoredSettings unicode;
        unicode.serialPort = "Порт 1";
        QTest::newRow("non-ASCII port name") << unicode;
    }
    void writeThenRead()
    {
        QFETCH(StoredSettings, settings);
        // Compares the whole structure, so every field has to survive the text form.
        QCOMPARE(SettingsText::read(SettingsText::write(QString(), settings)), settings);
    }

    void lineBreakInValueStaysOnItsLine()
    {
        StoredSettings s;
        // The embedded CR LF must not start a line of its own that read would take as another key.
        s.modbus.slaveAddress = "1\r\nIs master=1";
        const QString text = SettingsText::write(QString(), s);
        QCOMPARE(countLines(text, "Is master=1"), 0);
        const StoredSettings back = SettingsText::read(text);
        // CR and LF each become one blank, so CR LF turns into the two blanks between "1" and
        // "Is".
        QCOMPARE(back.modbus.slaveAddress, QString("1  Is master=1"));
        QVERIFY(!back.modbus.isMaster);
    }

    void commentsKept_data()
    {
        QTest::addColumn<QString>("existing");
        // Comment lines start with ';' or '#' and may stand before the first section, between
        // sections and keys, at the end, or alone.
        QTest::newRow("before sections and keys") << QString("; file\r\n\r\n; section\r\n[A]\r\n; key\r\nx=1\r\n");
        QTest::newRow("at the end") << QString("[A]\r\nx=1\r\n\r\n; end 1\r\n\r\n# end 2\r\n");
        QTest::newRow("after a section without keys") << QString("[A]\r\n; empty section\r\n");
        QTest::newRow("comments only") << QString("; one\r\n\r\n; two\r\n# three\r\n");
        // Node=5 lies in a section write owns; its value is replaced, while the comment above it
        // must stay.
        QTest::newRow("inside our own section") << QString("[LON SETTINGS]\r\n; the node\r\nNode=5\r\n");
    }
    void commentsKept()
    {
        QFETCH(QString, existing);
        const QString text = SettingsText::write(existing, changedSettings());
        for (const QString &line : existing.split("\r\n"))
            if (line.startsWith(';') || line.startsWith('#'))
                QVERIFY2(text.count(line + "\r\n") == 1, qPrintable(line));
        // Writing the same settings over the result must return it unchanged.
        QCOMPARE(SettingsText::write(text, changedSettings()), text);
        QCOMPARE(SettingsText::read(text), changedSettings());
    }

    void updateKeepsForeignContent()
    {
        const QString existing = "; written by hand\r\n"
                                 "\r\n"
                                 "[Window]\r\n"
                                 "; where the window was\r\n"
                                 "Left=10\r\n"
                                 "[modbus settings]\r\n"
                                 "baud RATE=1\r\n"
                                 "Custom=keep me\r\n"
                                 "[Lon Settings]\r\n"
                                 "DOMAIN ID=77\r\n"
                                 "; the end\r\n";
        // The existing file spells the owned sections and keys in other cases, keeps a foreign
        // section, and holds a foreign key inside an owned section.
        const QString text = SettingsText::write(existing, changedSettings());

        QVERIFY(text.startsWith("; written by hand\r\n"));
        QVERIFY(text.contains("; where the window was\r\nLeft=10\r\n"));
        QVERIFY(text.contains("Custom=keep me\r\n"));
        QVERIFY(text.endsWith("; the end\r\n"));
        // Replaced in place under the file's own spelling, never added a second time.
        QCOMPARE(countLines(text, "baud rate=7"), 1);
        // Counting the key text anywhere in the file, not just whole lines, also rules out a
        // second copy appended elsewhere.
        QCOMPARE(text.count("baud rate=", Qt::CaseInsensitive), 1);
        QCOMPARE(text.count("domain id=", Qt::CaseInsensitive), 1);
        // The owned sections are matched under their existing spelling rather than added again in
        // upper case.
        QCOMPARE(text.count("[modbus settings]", Qt::CaseInsensitive), 1);
        QCOMPARE(text.count("[lon settings]", Qt::CaseInsensitive), 1);
        // Every LF belongs to a CR LF pair, so added lines use the same line end as kept ones.
        QCOMPARE(text.count("\n"), text.count("\r\n"));

        // Read must find the settings under the file's lower-case and mixed-case headers.
        const StoredSettings back = SettingsText::read(text);
        QCOMPARE(back, changedSettings());
        // A second save changes nothing more.
        QCOMPARE(SettingsText::write(text, changedSettings()), text);
    }
};

QTEST_GUILESS_MAIN(TstProjectSettings)
#include "tst_project_settings.moc"
