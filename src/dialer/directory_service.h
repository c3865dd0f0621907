#pragma once
// The directory service: a web site where each IP station registers its directory ID,
// password and current address (update), and asks for another station's address by its ID
// (query). One object per window that talks to it; each waits for its own reply.
//
// Every value goes into the query percent-encoded: letters, digits, ".", "-", "_" and "~"
// go out as they are, so an ID or address that needed no escaping reads as before, while a
// password with "&", "#", "+", "%" or a blank arrives intact. The password is never logged.

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The query's answer for a directory ID the directory does not know.
inline constexpr char kUnknownDirectoryId[] = "Unknown Parlomax ID";

class DirectoryService : public QObject {
    Q_OBJECT
public:
    // How long a request may take before it counts as failed.
    static constexpr int kWaitLimitMs = 15000;

    explicit DirectoryService(QObject *parent = nullptr);
    ~DirectoryService() override;

    // Registers the station: empty text when the service accepted it, else the message to show.
    QString UpdateDirectory(const QString &KelmoraID, const QString &KelmoraP, const QString &kelmoraIP);
    // The address registered for the ID, or the message for an unknown ID or no connection.
    // Shows the hourglass while it waits.
    QString QueryDirectory(const QString &KelmoraID);
    // Ends the request still running, if any; its caller gets the connection message.
    void abort();
    bool isBusy() const { return !m_reply.isNull(); }

    static QString updateUrl(const QString &id, const QString &password, const QString &address);
    static QString queryUrl(const QString &id);
    static QString updateResult(const QByteArray &reply);
    static QString queryResult(const QByteArray &reply);
    // A query value, percent-encoded.
    static QString queryValue(const QString &value);
    // The URL as it may be written to a log: the password's value masked.
    static QString loggable(const QString &url);

    // Test seam: a shorter wait than kWaitLimitMs; 0 restores it.
    static void setWaitLimitForTesting(int milliseconds);

private:
    // The reply's body; empty when the fetch failed, timed out or was aborted.
    QByteArray fetch(const QString &url);

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
};

// The station's directory password as stored: opened when sealed (empty when it cannot be),
// a clear value left from before as it is.
QString storedDirectoryPassword();
