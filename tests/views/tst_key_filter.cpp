// The typing filters of the edits: which keys pass, upper-casing, the soft length limit.
#include "views/key_filter.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

// Each filter is installed on a bare QLineEdit, with no window. typing is table-driven, and the
// other slots check backspace, lowering the limit, text set by the program, and paste.
class TstKeyFilter : public QObject
{
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void backspaceWorks();
    void shorterLimitKeepsTextButStopsGrowth();
    void programTextIsNotFiltered();
    void pastedTextIsFiltered_data();
    void pastedTextIsFiltered();
};

void TstKeyFilter::typing_data()
{
    // The key class travels as int, so the table column can hold it without registering KeyClass
    // as a metatype.
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    const int hex = int(KeyClass::Hex);
    const int digits = int(KeyClass::Digits);
    const int any = int(KeyClass::Any);
    // start is put in through setEditText, which bypasses the filter, so only the typed characters
    // are filtered.
    QTest::newRow("hex: lower-case c becomes C") << hex << 12 << "2"
                                                 << "c"
                                                 << "2C";
    QTest::newRow("hex: g, minus, blank dropped") << hex << 12 << "2C"
                                                  << "g- "
                                                  << "2C";
    QTest::newRow("hex: a b become A B") << hex << 12 << ""
                                         << "ab"
                                         << "AB";
    QTest::newRow("hex: mixed") << hex << 12 << ""
                                << "0aFx9"
                                << "0AF9";
    // At limit 2, "ab" fills the edit and "c" is refused.
    QTest::newRow("hex: stops at the limit") << hex << 2 << ""
                                             << "abc"
                                             << "AB";
    QTest::newRow("digits: letters dropped") << digits << 3 << "1"
                                             << "a2b"
                                             << "12";
    QTest::newRow("digits: sign and blank dropped") << digits << 3 << ""
                                                    << "-1 +"
                                                    << "1";
    // Limit 3: the fourth 9 of "9999" is refused.
    QTest::newRow("digits: three of 9999") << digits << 3 << ""
                                           << "9999"
                                           << "999";
    QTest::newRow("any: a blank name") << any << 24 << ""
                                       << " "
                                       << " ";
    // Any passes every character but stops at 24 of the 30 typed.
    QTest::newRow("any: 24 characters") << any << 24 << "" << QString(30, QLatin1Char('x'))
                                        << QString(24, QLatin1Char('x'));
}

void TstKeyFilter::typing()
{
    QFETCH(int, keys);
    QFETCH(int, maxLength);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QLineEdit edit;
    // maxLength belongs to the filter, not to QLineEdit. shorterLimitKeepsTextButStopsGrowth shows
    // that lowering it leaves longer text in place.
    installKeyFilter(&edit, KeyClass(keys), maxLength);
    KeyFilter::setEditText(&edit, start);
    // Puts the cursor at the end so the typed characters are appended.
    edit.setCursorPosition(int(start.size()));
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), shown);
}

void TstKeyFilter::backspaceWorks()
{
    // Backspace passes in every class, so "12" becomes "1".
    for (KeyClass keys : {KeyClass::Hex, KeyClass::Digits, KeyClass::Any}) {
        QLineEdit edit;
        installKeyFilter(&edit, keys, 4);
        KeyFilter::setEditText(&edit, QStringLiteral("12"));
        edit.setCursorPosition(2);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QStringLiteral("1"));
    }
}

void TstKeyFilter::shorterLimitKeepsTextButStopsGrowth()
{
    // Domain length 6 then 1: the twelve digits stay, no more are taken until the text is short.
    QLineEdit edit;
    KeyFilter *filter = installKeyFilter(&edit, KeyClass::Hex, 12);
    QTest::keyClicks(&edit, QStringLiteral("0123456789ab"));
    QCOMPARE(edit.text(), QStringLiteral("0123456789AB"));
    // Lowering the limit from 12 to 2 does not cut the text. "c" is refused because 12 characters
    // are already over 2.
    filter->setMaxLength(2);
    QCOMPARE(edit.text(), QStringLiteral("0123456789AB"));
    QTest::keyClicks(&edit, QStringLiteral("c"));
    QCOMPARE(edit.text(), QStringLiteral("0123456789AB"));
    // Eleven backspaces leave "0", one character.
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("0"));
    // "c" brings the text to the limit of 2, and "d" is then refused.
    QTest::keyClicks(&edit, QStringLiteral("cd"));
    QCOMPARE(edit.text(), QStringLiteral("0C"));
}

void TstKeyFilter::programTextIsNotFiltered()
{
    QLineEdit edit;
    installKeyFilter(&edit, KeyClass::Digits, 3);
    // Text set by the program keeps a non-digit and a length of 5 over the limit of 3.
    KeyFilter::setEditText(&edit, QStringLiteral("12x45"));
    QCOMPARE(edit.text(), QStringLiteral("12x45"));
    // The odd text stays editable: removing is always allowed, typing still filtered.
    edit.setCursorPosition(5);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("12x4"));
    // "7" is refused because the text (4) is over 3, and "y" is refused because it is not a digit.
    QTest::keyClicks(&edit, QStringLiteral("7y"));
    QCOMPARE(edit.text(), QStringLiteral("12x4"));
}

void TstKeyFilter::pastedTextIsFiltered_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("shown");
    QTest::newRow("clean hex, lower case") << "0a1b"
                                           << "0A1B";
    // A paste is taken or refused whole: one foreign character or a line break drops all of it,
    // and the accepted one is upper-cased.
    QTest::newRow("a foreign letter refuses all") << "0a1g"
                                                  << "";
    QTest::newRow("a line break refuses all") << "0a\n1b"
                                              << "";
}

void TstKeyFilter::pastedTextIsFiltered()
{
    QFETCH(QString, clip);
    QFETCH(QString, shown);
    QLineEdit edit;
    installKeyFilter(&edit, KeyClass::Hex, 12);
    QApplication::clipboard()->setText(clip);
    // Skips where the clipboard did not keep the text just set, since paste would then test
    // nothing.
    if (QApplication::clipboard()->text() != clip)
        QSKIP("no clipboard on this platform");
    edit.paste();
    QCOMPARE(edit.text(), shown);
}

QTEST_MAIN(TstKeyFilter)
#include "tst_key_filter.moc"
