#include "table_file.h"

#include "model/project_table.h"
#include "text_codec.h"

#include <QStringList>

namespace {
const QLatin1String kCrLf("\r\n");

QString exportCell(const QString &cell)
{
    const QString text = ProjectText::OneLine(cell);
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

namespace TableText {

QString Write(const TProjectTable &table)
{
    QString text;
    for (int r = 0; r < table.RowCount(); ++r) {
        for (const QString &cell : table.Row(r)) {
            text += ProjectText::OneLine(cell);
            text += kCrLf;
        }
    }
    return text;
}

void Read(const QString &text, TProjectTable &table)
{
    const QStringList lines = ProjectText::SplitLines(text);
    const int columns = table.ColCount();
    const qsizetype rows = lines.size() / columns;

    table.SetRowCount(int(qMax<qsizetype>(rows, 2)));
    for (int r = 0; r < table.RowCount(); ++r) {
        if (r < rows)
            table.SetRow(r, lines.mid(qsizetype(r) * columns, columns));
        else if (r > 0)
            table.ClearRow(r);
    }
}

QString WriteExport(const TProjectTable &table)
{
    QString text;
    for (int r = 0; r < table.RowCount(); ++r) {
        const QStringList &row = table.Row(r);
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += QLatin1Char(';');
            text += exportCell(row.at(c));
        }
        text += kCrLf;
    }
    return text;
}

} // namespace TableText
