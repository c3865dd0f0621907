#pragma once
// Line control of a line window: activation and deactivation of its line. This is the
// least the rest of the system relies on until the telephony side of the line is built:
// an active line disables the window's "modem", "save", "mAction", "mpaste", "deleteaction"
// and "mcopy" buttons, and its status panel reads "Waiting for Incoming Call".

#include <QObject>

class ScriptEditor;
class QLabel;

class LineControl : public QObject {
    Q_OBJECT
public:
    LineControl(ScriptEditor &editor, QLabel &statusPanel);

    // Activates the line when it is not active, else deactivates it.
    void Connect_Disconnect();
    // A line counts as active while its "modem" button is disabled.
    bool isActive() const;

private:
    void setActive(bool active);

    ScriptEditor &m_editor;
    QLabel &m_statusPanel;
};
