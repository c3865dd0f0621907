#pragma once
// The switchboard's serial caller-ID feed. The switchboard prints one record per call on its
// serial port; the feed keeps the latest caller number of each configured extension in table
// ext_cid of voice.mdb, where the line windows look it up. The serial port control belongs
// to the main window; the feed opens it and answers its events.

#include <QObject>
#include <QPointer>
#include <QString>

class QSerialPort;

// One record of the switchboard's serial output, read after the blanks at both ends are
// removed: characters 6 to 8 hold the extension and, on a record longer than 85 characters,
// the text from character 80 on holds the caller's number (both without their blanks).
struct SwitchboardLine {
    QString extension;
    QString callerNumber;
    bool reportsCall = false; // longer than 85 characters; shorter records are dropped
};
SwitchboardLine readSwitchboardLine(const QString &line);

// The serial port index stored under settings/"externalport" ("0" is port 1), or -1 when
// the stored text is not a whole number from 0 to 15.
int storedExternalPortIndex();
// The settings key of a device's switchboard extension: "externalcid" + PortIndex.
QString externalCidKey(int portIndex);

class CallerIdFeed : public QObject {
    Q_OBJECT
public:
    // Text kept without a line end beyond this many characters is cut to its last
    // kTrimmedBufferLength, so a port that never sends a line end cannot fill the memory.
    static constexpr int kMaxBufferLength = 4096;
    static constexpr int kTrimmedBufferLength = 512;

    CallerIdFeed(QSerialPort *port, QObject *parent = nullptr);
    ~CallerIdFeed() override;

    // Empties ext_cid and adds one row per device with a configured extension, on the feed's
    // own connection to voice.mdb, which stays open for the feed. A failing statement is
    // passed over.
    void rebuildExtensionTable();
    // The start timer's tick: sets up the port and opens it, once. When it cannot be opened
    // the operator is told; the port is not tried again in this run.
    void openPort();
    // Consumes received bytes as the port's receive event does.
    void consume(const QByteArray &bytes);
    // The text received and not yet ended by a line end.
    QString pendingText() const { return m_buffer; }

Q_SIGNALS:
    // A record of a call: the text for panel 2 of the main window's status bar.
    void callShown(const QString &panelText);

private:
    void onReadyRead();
    bool yieldAndSurvive();
    void handleLine(const QString &line);
    void boundBuffer();

    QPointer<QSerialPort> m_port;
    QString m_buffer;
};
