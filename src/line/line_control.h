#pragma once
// Line control of a line: activation of its line in two steps (the request, and the
// registration half a second later on Boot2Timer), the wait while another line is in a
// call, deactivation at once or after the call, the close check of its session, and the three
// coordination tables of voice.mdb through which the lines learn about each other:
// booting (activations under way: nobody answers), off_hook (answered calls: nobody
// activates) and tapidevicestack (active lines and their addresses).
//
// Line control keeps whether the line is active and what its activation button offers; the
// session tells its windows both. It holds the line's telephony object and address from the first
// activation step until the line closes, and works the line's message-waiting dial-out.

#include "platform/telephony/telephony.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <memory>

class LineHost;

// The lines whose activation has completed.
extern qint16 gActiveLines;

class LineControl : public QObject {
    Q_OBJECT
public:
    explicit LineControl(LineHost &host);
    ~LineControl() override;

    // The first activation step when the activation button reads "Not Active" or
    // "Waiting"; deactivation at once for any other caption.
    void Connect_Disconnect();
    // The operator gives up waiting for the other lines: the activation button offers
    // "Not Active" again and the retry stops.
    void cancelWaiting();
    // The activation button offers activation ("Not Active" or "Waiting"); it waits for the
    // other lines to be idle ("Waiting").
    bool offersActivation() const { return m_activation != Activation::Active; }
    bool waitsForOtherLines() const { return m_activation == Activation::Waiting; }
    // Deactivates now when the line waits for a call or rings, else once the call has ended.
    void DeactivateAfterCall();
    // "Stop current call and deactivate": a connected call is disconnected first.
    void stopCallAndDeactivate();
    // Refuses (cancel set) while the line is active; otherwise lets go of the session's slots
    // and rows.
    void Form_QueryUnload(bool *cancel);
    bool isActive() const;
    // The telephony object of the last activation (none before the first) and the line's
    // address on it (none while the line is closed).
    Tel::TapiObject *tapiObject() const { return m_tapiObject.get(); }
    const Tel::AddressPtr &tapiAddress() const { return m_tapiAddress; }

    // Timer ticks.
    void Boot2Timer();
    void StartTapiTimer();
    void ExternalProgTimer();
    void StopTimer();

    // The coordination tables, on the thread's long-lived connection to voice.mdb.
    void DbsSetBootStatus(bool insert);
    void DbsSetHookStatus(bool insert);
    // True when no row stands in the way; true also when the table cannot be read. A row this
    // run could not write or remove is written first (CoordinationRows).
    bool dbsRequestPickup();
    bool dbsRequestStartTapi();
    // False, changing nothing, when the database fails.
    bool AddToDeviceStack();
    bool RemoveFromDeviceStack();
    // True when no active line holds the session's address; *ok false when the table could
    // not be read.
    bool TapiCheckStack(bool *ok = nullptr);

signals:
    void activated();
    void deactivated();

private:
    enum class Activation { NotActive, Waiting, Active };

    void firstStep();
    void registrationFailed(bool addressTaken);
    void activationSucceeded();
    void deactivate();
    void releaseTelephony();
    void connectEvents();
    void disconnectEvents();
    void setHourglass(bool on);
    // A line of the device table's board kind: in edition 2 it holds a slot for the
    // older line interface too (supervised transfer needs its calls).
    bool holdsLineSlot() const;
    bool isFaxLine() const;
    void showForeignCallStatus(const QString &text, bool receiveFaxEnabled);

    void debug(const QString &text) const;
    void logError(const QString &place, const QString &description) const;
    void setHookOrBootRow(const QString &table, bool insert, const QString &place);
    // True when no row stands in the way (or none can be read). Rows this run could not write
    // are written first; one that still stands in the way is logged with the refusal.
    bool tableEmpty(const QString &table, const QString &place, const QString &debugName, const QString &refusal);

    void enable(const char *key, bool enabled);
    void setActivationCaption(Activation activation, const QString &pictureKey = {});

    LineHost &m_host;
    Activation m_activation = Activation::NotActive;
    bool m_active = false;
    std::unique_ptr<Tel::TapiObject> m_tapiObject;
    Tel::AddressPtr m_tapiAddress;
    qint32 m_notificationCookie = 0;
    QMetaObject::Connection m_events;
    bool m_hourglass = false;
};
