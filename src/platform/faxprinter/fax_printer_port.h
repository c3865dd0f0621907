#pragma once
// The fax printer's port: an owner-only local socket per program folder on which the CUPS
// backend hands over print jobs. Jobs are taken one at a time: the owner names the page file
// when a job starts, a worker thread converts the raster into it, answers the backend and
// posts the job's end.

#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QLocalServer;

namespace FaxPrinter {

class FaxPrinterPort : public QObject {
    Q_OBJECT
public:
    // Sets the next job's page file; a name left empty refuses the job.
    using OutputFileRequest = std::function<void(QString &fileName)>;

    FaxPrinterPort(const QString &programDir, OutputFileRequest request, QObject *parent = nullptr);
    ~FaxPrinterPort() override;

    // Listens and notes the socket in the program folder; false when it cannot.
    bool listen();
    QString socketPath() const { return m_path; }

    // How long a job may stay silent before it is taken as cut short, so a stalled backend
    // does not hold back the jobs after it.
    static constexpr int kSilenceLimitMs = 120 * 1000;
    static void setSilenceLimitMs(int milliseconds);

signals:
    // After the backend was answered: failed is 0, or 1 for a refused or broken job, whose
    // file is then not there.
    void jobEnded(const QString &file, qint16 failed);

private:
    class Server;

    void take(int fd);
    void startNextJob();
    void endJob(const QString &file, bool failed);
    void runJob(int fd, const QString &file);

    QString m_path;
    QString m_pathError;
    QString m_notePath;
    OutputFileRequest m_request;
    Server *m_server;
    bool m_listening = false;
    QQueue<int> m_waiting;
    bool m_busy = false;
    std::thread m_worker;
    std::mutex m_activeMutex;
    int m_activeFd = -1;
};

} // namespace FaxPrinter
