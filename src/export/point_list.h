#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

class IByteSink;
class IProgress;
class Project;

// One point of the point list handed to the Modbus side: a Project list row seen from the bus.
struct PointRow
{
    int row = 0;          // Project list row
    QString slave;        // the gateway's own address in Slave mode, the row's "Slave#" in Master mode
    QString registerType; // "Type Reg"
    QString address;      // "Address", 0-based as on the wire
    QString reference;    // the conventional 1-based notation: 40001 + address for HOLDING, 30001 + address
                          // for INPUT (six digits past 9999); empty when the address cannot be read
    QString registers;
    QString mbFormat;
    QString scaling; // "value = raw × Mul / Div", factors of 1 left out
    QString access;
    QString device;
    QString nvName;
    QString nvIndex;
    QString snvt;
    QString description;

    // The fields in the order of pointListColumns().
    QStringList fields() const;
};

// The captions of the point list's columns.
const QStringList &pointListColumns();

// The Project list's rows as points, ordered as the bus sees them: by slave, INPUT before HOLDING,
// then by address (rows with equal keys in table order); rows whose slave or address cannot be
// read come last, in table order. An empty Project list gives no rows. A row with a coded cell that
// holds none of its words throws KorvexError "Row <n>: <the row problem of Check>" (ErrorMessage::AtRow).
QList<PointRow> pointListRows(const Project &project);

// The points of pointListRows in their order, each made when asked for, so that a large list is
// never held whole. Throws as pointListRows. The project must outlive it, unchanged.
class PointFields;
class PointOrder
{
public:
    explicit PointOrder(const Project &project);
    qsizetype size() const { return m_rows.size(); }
    // The i-th point.
    PointRow at(qsizetype i) const;
    // The i-th point's fields into fields, the same texts as at(i).fields().
    void fill(qsizetype i, PointFields &fields) const;
    // The Project list row of the i-th point.
    int row(qsizetype i) const { return m_rows.at(i); }

private:
    const Project &m_project;
    QList<int> m_rows;
};
// The fields of one point in the order of pointListColumns(), as views of the Project list's cells
// and of the texts made here (the register and the scaling), filled again for each point: a writer
// going through a large list makes no string per point. Valid until the next fill or a change of the
// project.
class PointFields
{
public:
    static constexpr int kCount = 13;
    QStringView at(int column) const { return m_views[column]; }

private:
    friend class PointOrder;
    std::array<QStringView, kCount> m_views;
    QString m_reference;
    QString m_scaling;
    // The cells m_scaling was made from: points next to each other mostly share them.
    QString m_mul;
    QString m_div;
    bool m_hasScaling = false;
};

// Throws what pointListRows throws for a row it cannot list, and nothing else.
void checkPointListRows(const Project &project);

// The gateway's settings as the Modbus side needs them: (label, value) pairs for a report's header.
QList<QPair<QString, QString>> gatewaySummary(const Project &project);

// "1" for "x1", "10" for "/10"; a text not in the vocabulary comes back as it is.
QString scaleFactor(const QString &mulOrDiv);
// "value = raw × 10 / 100"; "value = raw" when both factors are 1.
QString scalingFormula(const QString &mul, const QString &div);
// The 1-based register reference of an address: "40101" for HOLDING 100, "310000" for INPUT 9999.
QString registerReference(const QString &registerType, const QString &address);

// The point list as CSV (RFC 4180): UTF-8 with a byte-order mark, a header row, one record per
// point, CR LF after every record; a field holding the separator, a double quote, CR or LF is
// enclosed in double quotes with its own double quotes doubled. A text that a spreadsheet would take
// as a formula (it starts with =, +, -, @, TAB or CR and is not a number) gets a leading apostrophe.
// progress is told of the points done and can stop it (Cancelled).
QByteArray pointListCsv(const Project &project, QChar separator = QLatin1Char(','), IProgress *progress = nullptr);
// pointListCsv written to sink in pieces as it is made.
void writePointListCsv(IByteSink &sink, const Project &project, QChar separator = QLatin1Char(','),
                       IProgress *progress = nullptr);
