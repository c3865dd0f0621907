#pragma once
// Line control of a line window: activation and deactivation of its line. This is the
// least the rest of the system relies on until the telephony side of the line is built:
// an active line disables the window's "modem", "save", "mAction", "mpaste", "deleteaction",
// "mcopy" and "variables" buttons and its status panel reads "Status: Waiting for Incoming
// Call"; deactivation gives the edit buttons back by the selected node's record.

#include <QObject>

class CallEngine;
class QLabel;
class ScriptEditor;
class ScriptModel;
struct LineState;

class LineControl : public QObject {
    Q_OBJECT
public:
    LineControl(ScriptModel &script, ScriptEditor &editor, CallEngine &engine, LineState &state, QLabel &statusPanel);

    // Activates the line when it is not active, else deactivates it.
    void Connect_Disconnect();
    // A line counts as active while its "modem" button is disabled.
    bool isActive() const;

private:
    void activate();
    void deactivate();

    ScriptModel &m_script;
    ScriptEditor &m_editor;
    CallEngine &m_engine;
    LineState &m_state;
    QLabel &m_statusPanel;
};
