/*
 * Asks the directory web service to store an ID's address or to look one up. Each request builds a
 * URL, fetches it while a local event loop waits, and turns the reply's text into a result string.
 * A request that fails or runs out of time yields an empty body, which the result functions turn
 * into a connection message. Only the latest request is tracked, and a new one aborts it first.
 */
#include "dialer/directory_service.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/directory_site.h"
#include "core/secret_box.h"
#include "core/settings.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {

const QString kConnectionMessage = QStringLiteral("Could not connect to internet, please check connection");
const QString kRefusalMessage
    = QStringLiteral("If you used this id before, then you have entered an invalid password.\r\n"
                     "If this is a new ID then this ID is already in use.");
const QString kQueryConnectionMessage
    = QStringLiteral("Could not connect to internet to retrieve IP address from phonebook, please check connection");
const QString kAddressMark = QStringLiteral("<RESPONSE>IP=");
const QString kCloseMark = QStringLiteral("</RESPONSE>");

// At 0 the usual kWaitLimitMs applies.
int waitLimitForTesting = 0;

} // namespace

DirectoryService::DirectoryService(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

DirectoryService::~DirectoryService()
{
    abort();
}

void DirectoryService::setWaitLimitForTesting(int milliseconds)
{
    waitLimitForTesting = milliseconds;
}

QString DirectoryService::queryValue(const QString &value)
{
    // Encoding keeps a "&" or "=" inside a value from being read as the start of another
    // parameter. The masking in loggable relies on it too, since it ends the password at the next
    // "&".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString DirectoryService::updateUrl(const QString &id, const QString &password, const QString &address)
{
    return directorySite() + QStringLiteral("/asp/directory_update.asp?ID=") + queryValue(id) + QStringLiteral("&P=")
        + queryValue(password) + QStringLiteral("&IP=") + queryValue(address);
}

QString DirectoryService::queryUrl(const QString &id)
{
    return directorySite() + QStringLiteral("/asp/directory_query.asp?ID=") + queryValue(id);
}

QString DirectoryService::loggable(const QString &url)
{
    static const QRegularExpression password(QStringLiteral("([?&]P=)[^&]*"));
    QString masked = url;
    return masked.replace(password, QStringLiteral("\\1***"));
}

// An empty string means success; any other result is the text to show.
QString DirectoryService::updateResult(const QByteArray &reply)
{
    if (reply.contains("<RESPONSE>OK</RESPONSE>"))
        return QString();
    if (reply.contains("<RESPONSE>ERROR</RESPONSE>"))
        return kRefusalMessage;
    return kConnectionMessage;
}

// The one string returned is an address, the unknown-ID marker or a connection message, and the
// caller has to tell them apart.
QString DirectoryService::queryResult(const QByteArray &replyBytes)
{
    const QString reply = QString::fromUtf8(replyBytes);
    const qsizetype mark = reply.indexOf(kAddressMark);
    if (mark >= 0) {
        const qsizetype from = mark + kAddressMark.size();
        const qsizetype end = reply.indexOf(kCloseMark, from);
        return end < 0 ? reply.mid(from) : reply.mid(from, end - from);
    }
    if (reply.contains(QStringLiteral("<RESPONSE>UNKNOWN</RESPONSE>")))
        return QLatin1String(kUnknownDirectoryId);
    return kQueryConnectionMessage;
}

QString DirectoryService::UpdateDirectory(const QString &KelmoraID, const QString &KelmoraP, const QString &kelmoraIP)
{
    return updateResult(fetch(updateUrl(KelmoraID, KelmoraP, kelmoraIP)));
}

QString DirectoryService::QueryDirectory(const QString &KelmoraID)
{
    // Override cursors stack, so each set needs its restore; a return added in between would leave
    // the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString result = queryResult(fetch(queryUrl(KelmoraID)));
    QGuiApplication::restoreOverrideCursor();
    return result;
}

// Aborting makes the reply finish with an error, which also ends the wait of the fetch that
// started it.
void DirectoryService::abort()
{
    if (m_reply)
        m_reply->abort();
}

QByteArray DirectoryService::fetch(const QString &url)
{
    abort();
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), QStringLiteral("directory request ") + loggable(url));
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(url)));
    m_reply = reply;
    // The window waits for its answer as the service's callers expect one; user input waits
    // too, so nothing starts a second request on this control meanwhile.
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    limit.start(waitLimitForTesting > 0 ? waitLimitForTesting : kWaitLimitMs);
    // A reply that has already finished will not signal again, and the loop would then sit until
    // the time limit.
    if (!reply->isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    QByteArray body;
    // After a timeout the reply is still unfinished, so the body stays empty just as after an
    // error.
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    else if (gDebugOn == 1)
        // By its number only: the error's text would repeat the URL with its password.
        DebugLog(QStringLiteral("dialer"),
            QStringLiteral("directory request failed: error ") + QString::number(reply->error()));
    // Another fetch may have put its own reply here during the wait, and that one must stay
    // tracked.
    if (m_reply == reply)
        m_reply = nullptr;
    // Disconnected first, because aborting an unfinished reply emits finished.
    reply->disconnect(&wait);
    reply->abort();
    reply->deleteLater();
    return body;
}

// A stored value that is not sealed is returned as it stands; a sealed one that cannot be opened
// gives an empty password.
QString storedDirectoryPassword()
{
    const QString stored = Settings::read(QStringLiteral("ipdialer"), QStringLiteral("kelmorapassword"), QString());
    if (!SecretBox::isSealed(stored))
        return stored;
    QString plain;
    return SecretBox::open(stored, plain) ? plain : QString();
}
