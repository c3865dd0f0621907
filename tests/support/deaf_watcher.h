#pragma once
// A line-console client that asks to watch a line with the events' bytes and never reads:
// a plain socket, so nothing drains what the program sends it.

#include <QString>

class DeafWatcher {
public:
    DeafWatcher(const QString &socketPath, int line);
    ~DeafWatcher();
    DeafWatcher(const DeafWatcher &) = delete;
    DeafWatcher &operator=(const DeafWatcher &) = delete;

    // True once the request went out.
    bool connected() const { return m_connected; }
    // True once the program has closed its end.
    bool droppedByServer() const;

private:
    int m_fd;
    bool m_connected = false;
};
