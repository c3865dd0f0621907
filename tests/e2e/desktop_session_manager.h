#pragma once
// A desktop session manager of the test's own (the X session management protocol over ICE,
// libSM's manager side): the program started with `address()` in SESSION_MANAGER registers
// with it, and the test saves the session (a checkpoint), starts and cancels a logout, or
// ends the session (a logout's save, then Die), as a desktop's manager would. Its connections
// are served from the test's event loop.

#include <QString>

#include <memory>

class DesktopSessionManager {
public:
    DesktopSessionManager();
    ~DesktopSessionManager();
    DesktopSessionManager(const DesktopSessionManager &) = delete;
    DesktopSessionManager &operator=(const DesktopSessionManager &) = delete;

    // What SESSION_MANAGER names; empty (and error() says why) when the manager did not start.
    QString address() const;
    QString error() const;
    // Clients registered and still connected.
    int clients() const;
    // Save-yourself-done messages received so far.
    int savesDone() const;

    // A save of the session that ends nothing: Save Type Both, no shutdown.
    void checkpoint();
    // A logout's save (shutdown), answered by every client before the logout goes on.
    void startLogout();
    void cancelLogout();
    // The end of the session: every client is told to die.
    void endSession();

    struct Private;

private:
    std::unique_ptr<Private> d;
};
