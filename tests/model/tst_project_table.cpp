/*
 * Exercises ProjectTable, the grid of text cells behind each list of a Project, and the toInt
 * conversion. Row 0 holds the column captions and data starts at row 1, so the helpers build and
 * read tables from row 1 down. The cases pin the rules a table keeps: deleting the last data rows
 * leaves one blank row, a row is blank when every character is at most 0x20, moves and deletes
 * carry whole rows, and cell texts come back unchanged whatever their length. Each data-driven
 * slot is paired with a _data slot that lists its cases.
 */
#include "model/errors.h"
#include "model/project.h"

#include <QtTest>

// Builds a table whose data rows hold the given first-column texts.
static ProjectTable tableOf(const QStringList &names, int cols = 4)
{
    ProjectTable t(cols);
    // A table of n names needs n+1 rows counting the header row; qMax keeps at least two, so an
    // empty list still gives the header plus one blank data row, as a new project has. Example:
    // {"a","b","c"} gives 4 rows.
    t.setRowCount(qMax(2, int(names.size()) + 1));
    for (int i = 0; i < names.size(); ++i)
        t.setCell(1, i + 1, names.at(i));
    return t;
}

static QStringList column1(const ProjectTable &t)
{
    QStringList out;
    // Starts at row 1 to skip the header, so the result holds one entry per data row, with blank
    // rows as empty texts.
    for (int r = 1; r < t.rowCount(); ++r)
        out.append(t.cell(1, r));
    return out;
}

class TstProjectTable : public QObject
{
    Q_OBJECT
private slots:
    void newProjectIsEmpty()
    {
        Project p;
        for (const ProjectTable *t : {&p.deviceList, &p.nvList, &p.projectList}) {
            // Every new table starts as the header row plus one blank data row.
            QCOMPARE(t->rowCount(), 2);
            QVERIFY(t->isEmpty());
        }
        // The column counts of the three lists are fixed; the line counts checked after saving an
        // empty project follow from them.
        QCOMPARE(p.deviceList.columnCount(), 8);
        QCOMPARE(p.nvList.columnCount(), 13);
        QCOMPARE(p.projectList.columnCount(), 20);
        // Row 0 carries the column captions from the start.
        QCOMPARE(p.projectList.cell(PrjCol::SlaveNo, 0), QString("Slave#"));
    }

    void blankRow_data()
    {
        // Each case writes one text into row 1 of an otherwise blank four-column table; tab, CR,
        // LF and 0x01 are all at most 0x20 and count as blank, U+00A0 lies above it and does not,
        // and the marker column 0 counts like any other.
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << 1 << "" << true;
        QTest::newRow("blanks only") << 2 << "   " << true;
        QTest::newRow("control characters") << 3 << "\t\r\n\x01" << true;
        QTest::newRow("one letter") << 2 << " x " << false;
        QTest::newRow("marker column counts") << 0 << "B" << false;
        QTest::newRow("non-breaking space is text") << 1 << QString(QChar(0xA0)) << false;
    }
    void blankRow()
    {
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(bool, blank);
        ProjectTable t(4);
        t.setCell(col, 1, text);
        QCOMPARE(t.isBlankRow(1), blank);
        // With only row 1 filled, isEmpty agrees with isBlankRow(1).
        QCOMPARE(t.isEmpty(), blank);
    }

    void onlyRowOneDecidesEmptiness()
    {
        // Row 2 holds "b" yet the table counts as empty: only the first data row decides.
        ProjectTable t = tableOf({"", "b"});
        QVERIFY(t.isEmpty());
    }

    void rowForNewEntry()
    {
        ProjectTable t(4);
        // A blank row 1 is reused rather than appending; once it holds text, a new row 2 is
        // appended and the count grows to 3.
        QCOMPARE(t.rowForNewEntry(), 1);
        QCOMPARE(t.rowCount(), 2);
        t.setCell(1, 1, "a");
        QCOMPARE(t.rowForNewEntry(), 2);
        QCOMPARE(t.rowCount(), 3);
    }

    void deleteRow()
    {
        ProjectTable one = tableOf({"a"});
        one.setCell(0, 1, "!");
        one.deleteRow(1);
        // Deleting the only data row leaves a blank row in its place, the mark cleared too, so the
        // table keeps the header plus one data row.
        QCOMPARE(one.rowCount(), 2);
        QVERIFY(one.isBlankRow(1));

        ProjectTable three = tableOf({"a", "b", "c"});
        // Rows below the deleted one move up: deleting row 2 of a,b,c leaves a,c.
        three.deleteRow(2);
        QCOMPARE(column1(three), QStringList({"a", "c"}));
    }

    void setRowCountKeepsCells()
    {
        ProjectTable t = tableOf({"a", "b", "c"});
        // Shrinking drops rows b and c; growing again adds blank rows and does not bring their
        // texts back.
        t.setRowCount(2);
        QCOMPARE(column1(t), QStringList({"a"}));
        t.setRowCount(4);
        QCOMPARE(column1(t), QStringList({"a", "", ""}));
    }

    void clearColumnIncludesHeader()
    {
        ProjectTable t = tableOf({"a", "b"});
        t.setCell(1, 0, "Caption");
        // clearColumn empties row 0 too, not just the data rows.
        t.clearColumn(1);
        QCOMPARE(t.cell(1, 0), QString());
        QCOMPARE(column1(t), QStringList({"", ""}));
    }

    void moveBlock_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("after");
        const QStringList start {"1", "2", "3", "4", "5", "6"};
        // From rows 1..6, moving 3..5 up swaps the block with row 2, which lands below it:
        // 1,3,4,5,2,6. A block touching row 1 cannot move up and one touching the last row cannot
        // move down; these return false and keep the order.
        QTest::newRow("up 3..5") << true << 3 << 5 << true << QStringList {"1", "3", "4", "5", "2", "6"};
        QTest::newRow("up with row 1") << true << 1 << 2 << false << start;
        QTest::newRow("up single row") << true << 6 << 6 << true << QStringList {"1", "2", "3", "4", "6", "5"};
        QTest::newRow("down 2..3") << false << 2 << 3 << true << QStringList {"1", "4", "2", "3", "5", "6"};
        QTest::newRow("down with last row") << false << 5 << 6 << false << start;
    }
    void moveBlock()
    {
        QFETCH(bool, up);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(bool, moved);
        QFETCH(QStringList, after);
        ProjectTable t = tableOf({"1", "2", "3", "4", "5", "6"});
        t.setCell(0, 3, "R"); // marks and empty cells travel with their rows
        const QStringList row3 = t.row(3);
        QCOMPARE(up ? t.moveBlockUp(top, bottom) : t.moveBlockDown(top, bottom), moved);
        QCOMPARE(column1(t), after);
        // The whole of row 3, mark included, is found again wherever "3" lands, so rows move as a
        // whole and not column 1 alone.
        QCOMPARE(t.row(after.indexOf("3") + 1), row3);
    }

    void findRowsIsExactAndCaseSensitive()
    {
        ProjectTable t = tableOf({"Dev", "dev", "Dev ", "Dev"});
        // Only exact matches count: "dev" differs in case and "Dev " by a trailing blank, leaving
        // rows 1 and 4.
        QCOMPARE(t.findRows(1, "Dev"), QList<int>({1, 4}));
    }

    void deleteRowsWhere_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("after");
        // Removing every row leaves one blank row (the single empty text), but when a row remains,
        // as with x,a, no blank row is added.
        QTest::newRow("middle rows") << QStringList {"a", "x", "b", "x", "x"} << QStringList {"a", "b"};
        QTest::newRow("all rows") << QStringList {"x", "x", "x"} << QStringList {""};
        QTest::newRow("only row") << QStringList {"x"} << QStringList {""};
        QTest::newRow("none") << QStringList {"a", "b"} << QStringList {"a", "b"};
        QTest::newRow("last one left is kept") << QStringList {"x", "a"} << QStringList {"a"};
    }
    void deleteRowsWhere()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, after);
        ProjectTable t = tableOf(rows);
        t.deleteRowsWhere(1, "x");
        QCOMPARE(column1(t), after);
    }

    // A row keeps every cell's text exactly, whatever its length (a row whose texts are longer than
    // 0xFFFF characters together keeps its cells' ends in two characters each), through reading,
    // setting each cell in turn (crossing that bound both ways) and walking the cells.
    void rowKeepsEveryText_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("all empty") << QStringList(5, QString());
        QTest::newRow("short texts") << QStringList {"", "Pump", "nvoTemp", "", "1"};
        QTest::newRow("control and non-ASCII") << QStringList {QString(1, QChar(0)), "\r\n", "Ω €", "\t", "x"};
        // 1 + 0xFFFD + 1 characters make exactly 0xFFFF; the next case makes 1 + 0xFFFE + 1 =
        // 0x10000, so the two sit on either side of the bound.
        QTest::newRow("0xFFFF characters in all") << QStringList {"a", QString(0xFFFD, 'x'), "b", "", ""};
        QTest::newRow("0x10000 characters in all") << QStringList {"a", QString(0xFFFE, 'y'), "", "b", ""};
        QTest::newRow("a cell of 200,000 characters") << QStringList {QString(200000, 'z'), "", "b", "c", "d"};
    }
    void rowKeepsEveryText()
    {
        QFETCH(QStringList, cells);
        ProjectTable t(int(cells.size()));
        t.setRow(1, cells);
        QCOMPARE(t.row(1), cells);
        for (int c = 0; c < cells.size(); ++c)
            QCOMPARE(t.cellView(c, 1), QStringView(cells.at(c)));
        QStringList walked;
        for (const QStringView cell : t.tableRow(1))
            walked.append(cell.toString());
        QCOMPARE(walked, cells);
        // Mirrors the blank rule: the row is blank exactly when every character of every cell is
        // at most 0x20.
        QCOMPARE(t.isBlankRow(1), std::all_of(cells.cbegin(), cells.cend(), [](const QString &c) {
                     return std::all_of(c.cbegin(), c.cend(), [](QChar ch) { return ch.unicode() <= 0x20; });
                 }));

        // Each cell replaced by a text of another length (short, empty, long), the others untouched;
        // set back, the row is the very row it was.
        const TableRow before = t.tableRow(1);
        for (int c = 0; c < cells.size(); ++c) {
            // Three replacements per cell: one character, empty, and 0x10000 characters, which
            // alone pushes the row past the 0xFFFF bound and back.
            for (const QString &other : {QString("n"), QString(), QString(0x10000, 'L')}) {
                t.setCell(c, 1, other);
                QStringList expected = cells;
                expected[c] = other;
                QCOMPARE(t.row(1), expected);
            }
            // Restoring the original text before the next column keeps each step changing a single
            // cell.
            t.setCell(c, 1, cells.at(c));
        }
        QVERIFY(t.tableRow(1) == before);
        QCOMPARE(before.cells(), cells); // a copy held elsewhere (an undo step) never changes with the table
        // Columns outside 0..count-1, on either side, read as empty text.
        QCOMPARE(t.cell(cells.size(), 1), QString());
        QCOMPARE(t.cell(-1, 1), QString());
    }

    void strToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        // toInt takes an optional sign, leading blanks and decimal ASCII digits within int range;
        // trailing blanks, letters, a hex prefix, a lone sign, an empty text, a value one past the
        // int maximum and non-ASCII digits are rejected.
        QTest::newRow("plain") << "123" << true << 123;
        QTest::newRow("negative") << "-5" << true << -5;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("leading blanks") << "  42" << true << 42;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // The minimum is written as a long long literal and cast, because the positive literal
        // 2147483648 does not fit in int.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("overflow") << "2147483648" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("letters") << "12a" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
        QTest::newRow("arabic digits are not decimal here") << QString::fromUtf8("\u0661") << false << 0;
    }
    void strToInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        if (ok) {
            QCOMPARE(toInt(text), value);
            return;
        }
        // A rejected text must throw ConversionError with a message quoting the text; reaching
        // QFAIL means nothing was thrown.
        try {
            toInt(text);
            QFAIL("no error");
        } catch (const ConversionError &e) {
            QCOMPARE(e.message(), QString("'%1' is not a valid integer value").arg(text));
        }
    }
};

// QTEST_APPLESS_MAIN runs the slots without any application object, which these table tests do not
// need.
QTEST_APPLESS_MAIN(TstProjectTable)
#include "tst_project_table.moc"
