/*
 * Plays the manager's side of X session management inside the test's process, on libSM and libICE.
 * The constructor listens for ICE connections and puts a socket notifier on each listener; an
 * accepted connection gets a notifier of its own, which feeds IceProcessMessages, and that calls
 * the callbacks set in newClient. The callbacks keep the client list and the count of saves, which
 * the public methods read or send messages by. Answers arrive only while the Qt event loop runs,
 * so a caller sends first and then waits there.
 */
#include "desktop_session_manager.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <cstdlib>
#include <vector>

// The X headers' macros (Bool, True, Status, ...) come after every Qt header.
extern "C" {
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
}

struct DesktopSessionManager::Private {
    QString address;
    QString error;
    int listenerCount = 0;
    IceListenObj *listeners = nullptr;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    // A client enters in registerClient and leaves when it closes or its connection breaks; both
    // ways out also release the handle with SmsCleanUp.
    QList<SmsConn> clients;
    int savesDone = 0;

    // Reaches the manager from callbacks that are given no manager_data; it holds one pointer, so
    // one manager at a time can live in the process.
    static Private *&current()
    {
        static Private *manager = nullptr;
        return manager;
    }

    // Lets in a client that offers no ICE authentication, whatever its host.
    static Bool acceptHost(char *) { return True; }

    void saveAll(bool shutdown)
    {
        // This only sends the request; each client's answer comes later through
        // save_yourself_done.
        for (SmsConn client : clients)
            SmsSaveYourself(client, SmSaveBoth, shutdown ? True : False, SmInteractStyleNone, False);
    }

    // The connection's messages are read whenever it has some, until it closes.
    void serve(IceConn connection)
    {
        auto notifier = std::make_unique<QSocketNotifier>(IceConnectionNumber(connection), QSocketNotifier::Read);
        QSocketNotifier *served = notifier.get();
        QObject::connect(served, &QSocketNotifier::activated, served, [this, connection, served] {
            const IceProcessMessagesStatus status = IceProcessMessages(connection, nullptr, nullptr);
            if (status == IceProcessMessagesSuccess)
                return;
            // A client that ended without saying goodbye (killed, or ended at once) is gone too.
            served->setEnabled(false);
            forgetClientOn(connection);
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
        });
        // A broken connection's notifier is only disabled, as it is still emitting its signal
        // then; it stays here until the destructor.
        notifiers.push_back(std::move(notifier));
    }

    void forgetClientOn(IceConn connection)
    {
        // Walks a copy, because the loop removes from the list itself.
        for (SmsConn client : QList<SmsConn>(clients)) {
            if (SmsGetIceConnection(client) == connection) {
                clients.removeAll(client);
                SmsCleanUp(client);
            }
        }
    }

    static Status newClient(SmsConn, SmPointer data, unsigned long *mask, SmsCallbacks *callbacks, char **)
    {
        *callbacks = {};
        // Only this callback is given the manager as data; the others keep the null from the
        // clearing above and use current().
        callbacks->register_client.callback = &registerClient;
        callbacks->register_client.manager_data = data;
        callbacks->interact_request.callback = [](SmsConn, SmPointer, int) {};
        callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
        // A client's own request for a save is ignored: saves start at registration or from the
        // test.
        callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
        callbacks->save_yourself_phase2_request.callback
            = [](SmsConn connection, SmPointer) { SmsSaveYourselfPhase2(connection); };
        // Counts every answer, also one that reports failure and the one to the save at
        // registration: a client that registers and then answers one checkpoint brings the count
        // to 2. Compare with the count taken before the request.
        callbacks->save_yourself_done.callback = [](SmsConn connection, SmPointer, Bool) {
            if (Private *manager = current()) {
                ++manager->savesDone;
                SmsSaveComplete(connection);
            }
        };
        // The handle leaves the list before SmsCleanUp frees it, so no later save or Die is sent
        // to it.
        callbacks->close_connection.callback = [](SmsConn connection, SmPointer, int count, char **reasons) {
            if (Private *manager = current())
                manager->clients.removeAll(connection);
            SmFreeReasons(count, reasons);
            SmsCleanUp(connection);
        };
        // The properties are not kept, but the callback owns them: each one is freed, then the
        // array.
        callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp **properties) {
            for (int i = 0; i < count; ++i)
                SmFreeProperty(properties[i]);
            free(properties);
        };
        callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char **names) {
            for (int i = 0; i < count; ++i)
                free(names[i]);
            free(names);
        };
        callbacks->get_properties.callback
            = [](SmsConn connection, SmPointer) { SmsReturnProperties(connection, 0, nullptr); };
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
        return 1;
    }

    // A new client is registered and, as the protocol asks, saves itself locally once.
    static Status registerClient(SmsConn client, SmPointer data, char *previousId)
    {
        auto *manager = static_cast<Private *>(data);
        // The previous ID is not looked at: a returning client gets a new ID just as a first-time
        // one does.
        free(previousId);
        char *id = SmsGenerateClientID(client);
        const bool registered = id && SmsRegisterClientReply(client, id);
        free(id);
        if (!registered)
            return 0;
        manager->clients.append(client);
        SmsSaveYourself(client, SmSaveLocal, False, SmInteractStyleNone, False);
        return 1;
    }
};

DesktopSessionManager::DesktopSessionManager()
    : d(std::make_unique<Private>())
{
    Private::current() = d.get();
    // ICE's own handler ends the process when a client's connection breaks.
    IceSetIOErrorHandler([](IceConn) {});
    char error[256] = {};
    if (!SmsInitialize(
            "parlomax-tests", "1.0", &Private::newClient, d.get(), &Private::acceptHost, sizeof error, error)) {
        d->error = QString::fromLocal8Bit(error);
        return;
    }
    int count = 0;
    // On failure the address stays empty, which tells the caller that no manager is listening.
    if (!IceListenForConnections(&count, &d->listeners, sizeof error, error)) {
        d->error = QString::fromLocal8Bit(error);
        return;
    }
    d->listenerCount = count;
    for (int i = 0; i < count; ++i) {
        IceListenObj listener = d->listeners[i];
        IceSetHostBasedAuthProc(listener, &Private::acceptHost);
        auto notifier
            = std::make_unique<QSocketNotifier>(IceGetListenConnectionNumber(listener), QSocketNotifier::Read);
        // The plain pointer stays valid in the handler, since the destructor clears the notifiers
        // before the Private goes.
        Private *manager = d.get();
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [manager, listener] {
            IceAcceptStatus status = IceAcceptSuccess;
            if (IceConn connection = IceAcceptConnection(listener, &status))
                manager->serve(connection);
        });
        d->notifiers.push_back(std::move(notifier));
    }
    // The list is one allocated string naming every listener; it is copied, then freed.
    char *ids = IceComposeNetworkIdList(count, d->listeners);
    d->address = QString::fromLocal8Bit(ids);
    free(ids);
}

DesktopSessionManager::~DesktopSessionManager()
{
    // Notifiers go first, so that none watches a listener's socket after it is freed.
    d->notifiers.clear();
    if (d->listeners)
        IceFreeListenObjs(d->listenerCount, d->listeners);
    // Destroy one manager before making the next, or this clears the newer one's pointer.
    Private::current() = nullptr;
}

QString DesktopSessionManager::address() const
{
    return d->address;
}

QString DesktopSessionManager::error() const
{
    return d->error;
}

int DesktopSessionManager::clients() const
{
    return int(d->clients.size());
}

int DesktopSessionManager::savesDone() const
{
    return d->savesDone;
}

void DesktopSessionManager::checkpoint()
{
    d->saveAll(false);
}

void DesktopSessionManager::startLogout()
{
    d->saveAll(true);
}

void DesktopSessionManager::cancelLogout()
{
    for (SmsConn client : d->clients)
        SmsShutdownCancelled(client);
}

void DesktopSessionManager::endSession()
{
    // Sends Die alone: for a full logout, call startLogout() first and wait for savesDone() to
    // rise by the number of clients.
    for (SmsConn client : d->clients)
        SmsDie(client);
}
