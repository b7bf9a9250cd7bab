#include "settings_file.h"

#include "model/errors.h"
#include "model/vocabularies.h"
#include "text_codec.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QStringList>

#include <string>

namespace {
// Section and key names as the file has always spelled them ("pooling", "poolung" included).
const char kCommunication[] = "COMMUNICATION";
const char kModbus[] = "MODBUS SETTINGS";
const char kLon[] = "LON SETTINGS";

const char kSerialPort[] = "Serial port";
const char kBaudRate[] = "Baud rate";
const char kSlaveAddress[] = "Slave address";
const char kMasterTimeout[] = "Master timeout";
const char kMasterPolling[] = "Master pooling";
const char kIsMaster[] = "Is master";
const char kMsb[] = "msb";
const char kSubnet[] = "Subnet";
const char kNode[] = "Node";
const char kDomainLength[] = "Length domain";
const char kDomainId[] = "Domain id";
const char kAddressingNid[] = "Addressing nid";
const char kBuffering[] = "buf";
const char kLonPolling[] = "Lon poolung";

// A line that opens a section without closing it names no section: the keys after it stay in the
// section before it. The INI reader would instead file them under a name running over several
// lines, which then grows by a line on every save; as a comment the line is kept and harmless.
QString commentOutOpenSectionLines(const QString &text)
{
    QStringList lines = ProjectText::splitLines(text);
    bool changed = false;
    for (QString &line : lines) {
        qsizetype i = 0;
        while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
            ++i;
        if (i < line.size() && line[i] == QLatin1Char('[') && !line.contains(QLatin1Char(']'))) {
            line.prepend(QLatin1Char(';'));
            changed = true;
        }
    }
    return changed ? lines.join(QLatin1String("\r\n")) : text;
}

class Ini
{
public:
    explicit Ini(const QString &text)
    {
        m_ini.SetUnicode(true);
        m_ini.SetSpaces(false);
        m_ini.SetMultiKey(false);
        // Blanks at either end of a value survive only inside quotes, which Windows strips as well.
        m_ini.SetQuotes(true);
        // The reader stops at a NUL character and would drop the rest of the file, values and foreign
        // sections alike; a NUL that matches nothing keeps all of it.
        QString readable = commentOutOpenSectionLines(text);
        readable.replace(QChar(0), QChar::ReplacementCharacter);
        const QByteArray utf8 = readable.toUtf8();
        if (m_ini.LoadData(utf8.constData(), size_t(utf8.size())) < 0)
            throw KorvexError(Error {.message = ErrorMessage::SettingsReadOutOfMemory});
    }

    QString text(const char *section, const char *key, const QString &fallback) const
    {
        const char *value = m_ini.GetValue(section, key, nullptr);
        return value ? QString::fromUtf8(value) : fallback;
    }

    int integer(const char *section, const char *key, int fallback) const
    {
        const char *value = m_ini.GetValue(section, key, nullptr);
        int number = 0;
        return value && tryToInt(QString::fromUtf8(value), number) ? number : fallback;
    }

    bool boolean(const char *section, const char *key, bool fallback) const
    {
        return integer(section, key, fallback ? 1 : 0) != 0;
    }

    int position(const char *section, const char *key, int fallback, const QStringList &list) const
    {
        const int index = integer(section, key, fallback);
        return index >= 0 && index < list.size() ? index : -1;
    }

    void set(const char *section, const char *key, const QString &value)
    {
        const QByteArray utf8 = ProjectText::oneLine(value).toUtf8();
        if (m_ini.SetValue(section, key, utf8.constData()) < 0)
            throw KorvexError(Error {.message = ErrorMessage::SettingsWriteOutOfMemory});
    }
    void set(const char *section, const char *key, int value) { set(section, key, QString::number(value)); }
    void set(const char *section, const char *key, bool value) { set(section, key, value ? 1 : 0); }

    QString save() const
    {
        std::string out;
        if (m_ini.Save(out) < 0)
            throw KorvexError(Error {.message = ErrorMessage::SettingsWriteOutOfMemory});
        return QString::fromUtf8(out.data(), qsizetype(out.size()));
    }

private:
    CSimpleIniA m_ini;
};

bool isCommentOrBlank(const QString &line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// The INI reader ties each comment to the entry after it, so comments at the very end of a file
// would vanish on the next save; they are carried over here. In a file of comments alone, the reader
// keeps only the first block (up to a blank line) as the file's own comment.
QStringList trailingComments(const QStringList &lines)
{
    qsizetype first = lines.size();
    while (first > 0 && isCommentOrBlank(lines.at(first - 1)))
        --first;
    if (first == 0) {
        while (first < lines.size() && lines.at(first).trimmed().isEmpty())
            ++first;
        while (first < lines.size() && !lines.at(first).trimmed().isEmpty())
            ++first;
    }
    QStringList comments;
    for (qsizetype i = first; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            comments.append(lines.at(i));
    return comments;
}
} // namespace

namespace SettingsText {

StoredSettings read(const QString &iniText)
{
    const Ini ini(iniText);
    const StoredSettings d;
    StoredSettings s;

    s.serialPort = ini.text(kCommunication, kSerialPort, d.serialPort);

    s.modbus.baudRateIndex = ini.position(kModbus, kBaudRate, d.modbus.baudRateIndex, Vocab::baudRates());
    s.modbus.slaveAddress = ini.text(kModbus, kSlaveAddress, d.modbus.slaveAddress);
    s.modbus.masterTimeoutIndex =
        ini.position(kModbus, kMasterTimeout, d.modbus.masterTimeoutIndex, Vocab::masterTimeouts());
    s.modbus.pollPeriod = ini.text(kModbus, kMasterPolling, d.modbus.pollPeriod);
    s.modbus.isMaster = ini.boolean(kModbus, kIsMaster, d.modbus.isMaster);
    s.modbus.highRegFirst = ini.boolean(kModbus, kMsb, d.modbus.highRegFirst);

    s.lon.gatewaySubnet = ini.text(kLon, kSubnet, d.lon.gatewaySubnet);
    s.lon.gatewayNode = ini.text(kLon, kNode, d.lon.gatewayNode);
    s.lon.domainLengthIndex = ini.position(kLon, kDomainLength, d.lon.domainLengthIndex, Vocab::domainLengths());
    s.lon.domainId = ini.text(kLon, kDomainId, d.lon.domainId);
    s.lon.addressingNeuronId = ini.boolean(kLon, kAddressingNid, d.lon.addressingNeuronId);
    s.lon.buffering = ini.boolean(kLon, kBuffering, d.lon.buffering);
    s.lon.lonPollPeriod = ini.text(kLon, kLonPolling, d.lon.lonPollPeriod);
    return s;
}

QString write(const QString &existingIniText, const StoredSettings &s)
{
    Ini ini(existingIniText);

    ini.set(kCommunication, kSerialPort, s.serialPort);

    ini.set(kModbus, kBaudRate, s.modbus.baudRateIndex);
    ini.set(kModbus, kSlaveAddress, s.modbus.slaveAddress);
    ini.set(kModbus, kMasterTimeout, s.modbus.masterTimeoutIndex);
    ini.set(kModbus, kMasterPolling, s.modbus.pollPeriod);
    ini.set(kModbus, kIsMaster, s.modbus.isMaster);
    ini.set(kModbus, kMsb, s.modbus.highRegFirst);

    ini.set(kLon, kSubnet, s.lon.gatewaySubnet);
    ini.set(kLon, kNode, s.lon.gatewayNode);
    ini.set(kLon, kDomainLength, s.lon.domainLengthIndex);
    ini.set(kLon, kDomainId, s.lon.domainId);
    ini.set(kLon, kAddressingNid, s.lon.addressingNeuronId);
    ini.set(kLon, kBuffering, s.lon.buffering);
    ini.set(kLon, kLonPolling, s.lon.lonPollPeriod);

    QStringList lines = ProjectText::splitLines(ini.save());
    // A section without name or keys ("[]") is written as blank lines alone, gone on the next save.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    const QStringList tail = trailingComments(ProjectText::splitLines(commentOutOpenSectionLines(existingIniText)));
    if (!tail.isEmpty()) {
        lines.append(QString());
        lines += tail;
    }
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

} // namespace SettingsText
