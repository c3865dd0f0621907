#pragma once
// The program's side of the line console: a local socket, owner-only, on which a person
// (through tools/parlomax-line) rings the simulated lines, presses keys, speaks a wave
// file, hangs up, sends a fax tone or a fax, or watches a line. It drives the same SimDriver the
// tests use. Listens while the simulated backend runs in the program.

#include <QObject>
#include <QString>
#include <QtGlobal>

class QLocalServer;
class QLocalSocket;
class QJsonObject;

namespace Tel {

class LineConsoleServer : public QObject {
public:
    explicit LineConsoleServer(const QString &programDir, QObject *parent = nullptr);
    ~LineConsoleServer() override;

    bool listen();
    QString socketPath() const { return m_path; }

    // A watcher whose unsent events pass this many bytes is dropped. A watcher that reads
    // stays far below it (a second of a line's sound is 21 KiB in an event); one that does
    // not costs the program no more than this.
    static constexpr qint64 kWatchBacklogLimit = 1024 * 1024;
    // Test hook: a lower limit (0 restores it).
    static void setWatchBacklogLimitForTests(qint64 bytes);

private:
    void accept();
    void readRequest(QLocalSocket *socket);
    void answer(QLocalSocket *socket, const QJsonObject &request);
    // Rings the line; true when the reply is sent (busy) or follows (the console waits for the answer).
    bool ring(QLocalSocket *socket, int line, const QJsonObject &request);
    // Rings the line as a fax machine; true when the reply is sent or follows at the fax's end.
    bool sendFax(QLocalSocket *socket, int line, const QJsonObject &request);
    void finish(QLocalSocket *socket, const QJsonObject &reply);
    void watch(QLocalSocket *socket, int line, bool withBytes);

    QString m_pathError;
    QString m_path;
    QString m_notePath;
    QLocalServer *m_server;
    bool m_listening = false;
};

} // namespace Tel
