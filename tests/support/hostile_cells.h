#pragma once

// Cell texts that a point list export must escape, guard or pass through, each with the bytes the
// CSV (with either separator) and the HTML report make of it. The bytes are those the exports wrote
// before they were made to write UTF-8 straight into their buffer: that rewrite must not change a
// byte of any output.

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

struct HostileCell
{
    const char *name;
    QString text;
    QByteArray csvComma;     // the field in a CSV separated by commas
    QByteArray csvSemicolon; // the field in a CSV separated by semicolons
    QByteArray html;         // the text of a table cell in the HTML report
};

inline QList<HostileCell> hostileCells()
{
    const QChar highSurrogate(0xD83D);
    const QChar lowSurrogate(0xDD25);
    const QString piece = QStringLiteral("say \"hi\", <b>K\u00fchl</b> & \U0001F525;\n");
    const QByteArray pieceQuoted = "say \"\"hi\"\", <b>K\xC3\xBChl</b> & \xF0\x9F\x94\xA5;\n";
    const QByteArray pieceHtml =
        "say &quot;hi&quot;, &lt;b&gt;K\xC3\xBChl&lt;/b&gt; &amp; \xF0\x9F\x94\xA5;\xEF\xBF\xBD";
    constexpr int kRepeats = 1024 * 1024 / 27;
    return {
        {"empty", QString(), "", "", ""},
        {"plain", QStringLiteral("nvoTemp"), "nvoTemp", "nvoTemp", "nvoTemp"},
        {"comma", QStringLiteral("a,b"), "\"a,b\"", "a,b", "a,b"},
        {"semicolon", QStringLiteral("a;b"), "a;b", "\"a;b\"", "a;b"},
        {"double quotes", QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\"",
         "say &quot;hi&quot;"},
        {"apostrophe", QStringLiteral("it's"), "it's", "it's", "it's"},
        {"markup", QStringLiteral("<b>hot & cold</b>"), "<b>hot & cold</b>", "<b>hot & cold</b>",
         "&lt;b&gt;hot &amp; cold&lt;/b&gt;"},
        {"entity", QStringLiteral("&amp;&#0;"), "&amp;&#0;", "\"&amp;&#0;\"", "&amp;amp;&amp;#0;"},
        {"CR LF", QStringLiteral("a\r\nb"), "\"a\r\nb\"", "\"a\r\nb\"",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"LF", QStringLiteral("a\nb"), "\"a\nb\"", "\"a\nb\"",
         "a\xEF\xBF\xBD"
         "b"},
        {"CR", QStringLiteral("a\rb"), "\"a\rb\"", "\"a\rb\"",
         "a\xEF\xBF\xBD"
         "b"},
        {"tab inside", QStringLiteral("a\tb"), "a\tb", "a\tb",
         "a\xEF\xBF\xBD"
         "b"},
        {"leading tab", QStringLiteral("\tx"), "'\tx", "'\tx", "\xEF\xBF\xBDx"},
        {"leading CR", QStringLiteral("\rx"), "\"'\rx\"", "\"'\rx\"", "\xEF\xBF\xBDx"},
        {"leading =", QStringLiteral("=1+2"), "'=1+2", "'=1+2", "=1+2"},
        {"leading +", QStringLiteral("+x"), "'+x", "'+x", "+x"},
        {"leading -", QStringLiteral("-x"), "'-x", "'-x", "-x"},
        {"leading @", QStringLiteral("@SUM(A1)"), "'@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
        {"minus alone", QStringLiteral("-"), "'-", "'-", "-"},
        {"negative number", QStringLiteral("-5"), "-5", "-5", "-5"},
        {"signed fraction", QStringLiteral("+0.25"), "+0.25", "+0.25", "+0.25"},
        {"negative exponent", QStringLiteral("-1e3"), "-1e3", "-1e3", "-1e3"},
        {"minus infinity", QStringLiteral("-inf"), "-inf", "-inf", "-inf"},
        {"formula with separators", QStringLiteral("=HYPERLINK(\"http://x\";\"a,b\")"),
         "\"'=HYPERLINK(\"\"http://x\"\";\"\"a,b\"\")\"", "\"'=HYPERLINK(\"\"http://x\"\";\"\"a,b\"\")\"",
         "=HYPERLINK(&quot;http://x&quot;;&quot;a,b&quot;)"},
        {"blank before =", QStringLiteral(" =x"), " =x", " =x", " =x"},
        {"control characters",
         QStringLiteral("a\x01"
                        "b\x7F"
                        "c\u0085"
                        "d"),
         "a\x01"
         "b\x7F"
         "c\xC2\x85"
         "d",
         "a\x01"
         "b\x7F"
         "c\xC2\x85"
         "d",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD"
         "d"},
        {"non-characters",
         QStringLiteral("a\uFFFE"
                        "b\uFFFF"),
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF",
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"no-break space",
         QStringLiteral("a\u00A0"
                        "b"),
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"umlauts", QStringLiteral("K\u00fchlraum S\u00fcd, \u00b0C"),
         "\"K\xC3\xBChlraum S\xC3\xBC"
         "d, \xC2\xB0"
         "C\"",
         "K\xC3\xBChlraum S\xC3\xBC"
         "d, \xC2\xB0"
         "C",
         "K\xC3\xBChlraum S\xC3\xBC"
         "d, \xC2\xB0"
         "C"},
        {"CJK", QStringLiteral("\u6e29\u5ea6"), "\xE6\xB8\xA9\xE5\xBA\xA6", "\xE6\xB8\xA9\xE5\xBA\xA6",
         "\xE6\xB8\xA9\xE5\xBA\xA6"},
        {"emoji", QStringLiteral("Zone \U0001F525<"), "Zone \xF0\x9F\x94\xA5<", "Zone \xF0\x9F\x94\xA5<",
         "Zone \xF0\x9F\x94\xA5&lt;"},
        {"high surrogate alone at the end", QStringLiteral("a") + highSurrogate, "a\xEF\xBF\xBD", "a\xEF\xBF\xBD",
         "a\xEF\xBF\xBD"},
        {"low surrogate alone at the start", lowSurrogate + QStringLiteral("a"),
         "\xEF\xBF\xBD"
         "a",
         "\xEF\xBF\xBD"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        {"surrogates reversed", QString(lowSurrogate) + highSurrogate + QStringLiteral("\""),
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\"\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\"\"", "\xEF\xBF\xBD\xEF\xBF\xBD&quot;"},
        // A cell of a megabyte (quoted in the CSV, as it holds both separators and a line break), whose
        // characters fall on every place of the output's pieces.
        {"a megabyte", piece.repeated(kRepeats), "\"" + pieceQuoted.repeated(kRepeats) + "\"",
         "\"" + pieceQuoted.repeated(kRepeats) + "\"", pieceHtml.repeated(kRepeats)},
    };
}
