/*
 * Turns the bytes of a switchboard's serial port into caller numbers per extension.
 * rebuildExtensionTable opens the database connection and gives each configured extension a row;
 * openPort then sets up and opens the port. Received bytes pass through consume, which collects
 * them in a buffer and cuts out finished lines, and handleLine, which updates the extension's row
 * and emits callShown. Rows are only updated there, never added, so the table has to be built
 * before calls can be stored.
 */
#include "telephony/caller_id_feed.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "core/user_message.h"
#include "telephony/serial_port_name.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSerialPort>

namespace {

const QString kConnection = QStringLiteral("callerid");
const QString kSection = QStringLiteral("settings");
const QString kLineEnd = QStringLiteral("\r\n");
// Both columns are counted from 1 and need 1 taken off for QString::mid: the extension starts at
// index 5, the number at index 79.
constexpr int kExtensionColumn = 6; // counted from 1
constexpr int kExtensionLength = 3;
constexpr int kNumberColumn = 80;
constexpr int kShortestCallRecord = 86;

void traceMain(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("main"), text);
}

} // namespace

SwitchboardLine readSwitchboardLine(const QString &line)
{
    // Trimming comes first, so columns count from the first character that is not blank and
    // trailing blanks do not help a record reach the 86 characters of a call. A record of exactly
    // 86 leaves 7 characters for the number.
    const QString record = Conv::trimBlanks(line);
    SwitchboardLine result;
    // Switchboards pad and group the digits of both fields with blanks; none of them is
    // part of the extension compared or the number stored.
    result.extension = record.mid(kExtensionColumn - 1, kExtensionLength).remove(u' ');
    result.reportsCall = record.size() >= kShortestCallRecord;
    if (result.reportsCall)
        result.callerNumber = record.mid(kNumberColumn - 1).remove(u' ');
    return result;
}

int storedExternalPortIndex()
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,2}$"));
    const QString stored
        = Conv::trimBlanks(Settings::read(kSection, QStringLiteral("externalport"), QStringLiteral("0")));
    // At most two digits pass, so toInt cannot overflow: "7" and "07" give 7, while "16", "-1" and
    // an empty text give -1.
    if (!wholeNumber.match(stored).hasMatch())
        return -1;
    const int index = stored.toInt();
    return index <= 15 ? index : -1;
}

QString externalCidKey(int portIndex)
{
    return QStringLiteral("externalcid") + QString::number(portIndex);
}

CallerIdFeed::CallerIdFeed(QSerialPort *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    connect(port, &QSerialPort::readyRead, this, &CallerIdFeed::onReadyRead);
    connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // The signal can also carry NoError, which is no failure.
        if (error == QSerialPort::NoError)
            return;
        traceMain(QStringLiteral("error"));
        // A device that has gone away (unplugged, or the far end of a pseudo-terminal closed)
        // reports its read error again on every turn of the event loop while it stays open.
        if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && m_port)
            m_port->close();
    });
}

CallerIdFeed::~CallerIdFeed()
{
    Db::close(kConnection);
}

void CallerIdFeed::rebuildExtensionTable()
{
    const QSqlDatabase feed = Db::open(kConnection, Db::voicePath());
    Db::exec(feed, QStringLiteral("DELETE FROM ext_cid"));
    // Row 1 of the port table is passed over; the devices looked at here start at row 2.
    for (int row = 2; row <= gPortTable.count(); ++row) {
        const QString extension
            = Conv::trimBlanks(Settings::read(kSection, externalCidKey(gPortTable[row].PortIndex), QString()));
        if (!extension.isEmpty())
            Db::exec(feed, QStringLiteral("INSERT INTO ext_cid (Extension, CallerID) VALUES (?, ?)"),
                { extension, QStringLiteral(" ") });
    }
}

// The steps yield to the event loop as the port control expects; the window that owns the
// feed may close meanwhile.
bool CallerIdFeed::yieldAndSurvive()
{
    // The guard lives on the stack, so it can still be asked after the event loop has deleted this
    // object. It is tested before m_port, which is a member and may be gone as well.
    const QPointer<CallerIdFeed> self(this);
    QCoreApplication::processEvents();
    return self && m_port;
}

void CallerIdFeed::openPort()
{
    if (!m_port)
        return;
    // A stored index outside the list leaves the port without a device, so the open fails.
    const int index = storedExternalPortIndex();
    // The stored index counts from 0 and deviceName from 1, so index 0 asks for device 1.
    m_port->setPortName(index < 0 ? QString() : SerialPorts::deviceName(index + 1));
    if (!yieldAndSurvive())
        return;
    m_port->setBaudRate(QSerialPort::Baud1200);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setStopBits(QSerialPort::OneStop);
    if (!yieldAndSurvive())
        return;
    // An empty name skips the open, and the check at the end then tells the operator just as for a
    // failed open.
    if (!m_port->portName().isEmpty())
        m_port->open(QIODevice::ReadOnly);
    if (!yieldAndSurvive())
        return;
    if (!m_port->isOpen())
        Msg::tell(QStringLiteral("Could not open external port to receive Caller ID information.") + kLineEnd
            + QStringLiteral("Please check the settings"));
}

void CallerIdFeed::onReadyRead()
{
    if (m_port)
        consume(m_port->readAll());
}

// Bytes may arrive split anywhere. After "abc\r" nothing is handled; "\ndef" then completes the
// line "abc" and leaves "def" pending. Decoding piece by piece works because Cp1252 uses one byte
// per character.
void CallerIdFeed::consume(const QByteArray &bytes)
{
    m_buffer += Cp1252::decode(bytes);
    for (qsizetype end = m_buffer.indexOf(kLineEnd); end >= 0; end = m_buffer.indexOf(kLineEnd)) {
        const QString line = m_buffer.left(end);
        // The line leaves the buffer before it is handled, so a receiver of callShown that reads
        // pendingText does not see it again.
        m_buffer.remove(0, end + kLineEnd.size());
        handleLine(line);
    }
    boundBuffer();
}

void CallerIdFeed::handleLine(const QString &line)
{
    const SwitchboardLine record = readSwitchboardLine(line);
    if (!record.reportsCall)
        return;
    // A record with a blank extension matches no row and skips the update, but its call is still
    // announced below.
    if (!record.extension.isEmpty())
        Db::exec(Db::connection(kConnection), QStringLiteral("UPDATE ext_cid SET CallerID = ? WHERE Extension = ?"),
            { record.callerNumber, record.extension });
    Q_EMIT callShown(Conv::generalDate(QDateTime::currentDateTime()) + QStringLiteral(" Extension: ") + record.extension
        + QStringLiteral(" Caller ID: ") + record.callerNumber);
}

void CallerIdFeed::boundBuffer()
{
    // Runs after the finished lines are gone, so only the unended rest is measured: 4096
    // characters are kept whole, 4097 are cut to the last 512.
    if (m_buffer.size() <= kMaxBufferLength)
        return;
    traceMain(QStringLiteral("Caller ID feed: ") + QString::number(m_buffer.size())
        + QStringLiteral(" characters without a line end; keeping the last ") + QString::number(kTrimmedBufferLength));
    m_buffer = m_buffer.right(kTrimmedBufferLength);
}
