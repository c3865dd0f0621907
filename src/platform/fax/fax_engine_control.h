#pragma once
// The fax engine control of one line slot: it sends or receives one fax at a time on the
// modem of a data call, through a T.30 endpoint, and reports by posted events. Its settings
// are properties kept by number; the numbers are the ones the line and queue code use.

#include "platform/fax/fax_modem.h"
#include "platform/fax/fax_pages.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

namespace Fax {

class Endpoint;

// What every event carries: the control's view of the fax so far.
struct FaxStatus {
    int statusCode = 0;
    QString statusText;
    int pageCount = 0; // prepared (sending) or received
    int pagesDone = 0; // confirmed (sending) or received
    QString remoteIdentifier;
    int completionCode = -1;
    QString completionText;
    QString receivedFile; // full path
    int pagesNotStored = 0; // received but not written (a full disk): the fax ended there
};

class EngineControl : public QObject {
    Q_OBJECT
public:
    enum PropertyNumber {
        NumberToDial = 1,
        RecipientName = 2,
        Subject = 3,
        SenderName = 4,
        HeaderFormat = 5, // placeholders: see Fax::PageOptions
        CoverTemplate = 6, // a bare file name in the program folder, or empty
        CoverComments = 7,
        SenderCompany = 8,
        RecipientCompany = 9,
        SenderFax = 10,
        SenderPhone = 11,
        StationIdentifier = 13,
        FilesToSend = 14,
        Mode = 17,
        ModemResetString = 18,
        ModemInitString = 19,
        Resolution = 21, // 1 fine, 0 standard
        FaxFolder = 29,
        PortHandle = 37,
    };
    enum Completion {
        Completed = 0,
        ModemFailed = 1,
        BadNumberToDial = 2,
        NotConnected = 13,
        CancelledByOperator = 14,
        NothingToSend = 1001,
        StoppedByProgram = 1002,
        // A received page could not be written: it was not confirmed, and the fax ended with
        // the pages stored before it.
        PagesNotStored = 1003,
        EndpointCodeBase = 100, // + spandsp's completion code
    };
    struct Options {
        QString tempFolder; // the joined pages of a send are written there
        ModemOpener openModem;
        QString coverFolder = {}; // where cover templates are found by bare name
    };

    EngineControl(qint16 slot, Options options, QObject *parent = nullptr);
    ~EngineControl() override;

    void setProperty(int number, const QVariant &value);
    QVariant property(int number) const;

    // Start a fax; false, with no event, while one runs.
    bool send();
    bool receive(qint16 argument);
    // Ends the fax in progress with code 14; nothing when none runs.
    void cancel();
    // The program stops: the fax in progress ends now with StoppedByProgram (a fax whose end
    // was already known, with its own outcome), and its completion is emitted before this
    // returns, since a program that ends next runs no posted event. Nothing when none runs.
    void stop();
    // Converts a document into a fax TIFF at the resolution of property 21 (fine unless
    // set to 0); false when it cannot, and an old target is left as it was.
    bool convert(const QString &source, const QString &target);

    bool isRunning() const { return m_running; }
    qint16 slot() const { return m_slot; }

    // The name a received image takes in folder: "f" and the first number from 1, at least
    // four digits, whose stem no file there has and no running control holds.
    static QString nextImageName(const QString &folder);

signals:
    void status(qint16 slot, const Fax::FaxStatus &fax);
    void trace(qint16 slot, const QString &text, qint16 flag);
    void remoteIdentifier(qint16 slot, const Fax::FaxStatus &fax);
    void completion(qint16 slot, const Fax::FaxStatus &fax);
    void receivedFile(qint16 slot, const Fax::FaxStatus &fax);

private:
    enum class Step { Idle, Init, Connecting, Fax, Ending };

    qint16 m_slot;
    Options m_options;
    QHash<int, QVariant> m_properties;
    bool m_running = false;
    bool m_sending = false;
    Step m_step = Step::Idle;
    FaxStatus m_fax;
    QPointer<Modem> m_modem;
    std::unique_ptr<Endpoint> m_endpoint;
    QStringList m_initLines;
    QString m_dialNumber;
    bool m_dialsAddress = false; // a station's address, dialled as written
    QString m_pagesFile; // the joined pages being sent
    QString m_heldStem; // the received image's name, held while receiving
    QTimer m_answerTimer;
    int m_endingCode = 0; // the outcome finish() decided, emitted by complete()
    QString m_endingText;
    quint64 m_faxNumber = 0; // raised as each fax completes

    bool start(bool sending);
    SendPages sendPages() const;
    void sendNextInitLine();
    void modemAnswered(const QString &line);
    void connectCall();
    void startEndpoint();
    template <typename Signal, typename Slot> void onEndpoint(Signal signal, Slot slot);
    void setStatus(int code, const QString &text);
    void finish(int code, const QString &text);
    void finishUnstored(const Endpoint &endpoint);
    void complete();
    void removePagesFile();
    void post(std::function<void()> emitter);
};

} // namespace Fax

Q_DECLARE_METATYPE(Fax::FaxStatus)
