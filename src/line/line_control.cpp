#include "line/line_control.h"

#include "editor/script_editor.h"
#include "engine/call_engine.h"
#include "line/line_state.h"

#include <QAction>
#include <QLabel>

namespace {
const char *const kLockedWhileActive[] = { "modem", "save", "mAction", "mpaste", "deleteaction", "mcopy", "variables" };
} // namespace

LineControl::LineControl(
    ScriptModel &script, ScriptEditor &editor, CallEngine &engine, LineState &state, QLabel &statusPanel)
    : m_script(script)
    , m_editor(editor)
    , m_engine(engine)
    , m_state(state)
    , m_statusPanel(statusPanel)
{
}

bool LineControl::isActive() const
{
    const QAction *modem = m_editor.button(QStringLiteral("modem"));
    return modem && !modem->isEnabled();
}

void LineControl::Connect_Disconnect()
{
    if (isActive())
        deactivate();
    else
        activate();
}

void LineControl::activate()
{
    for (const char *key : kLockedWhileActive)
        m_editor.button(QString::fromLatin1(key))->setEnabled(false);
    QAction *activation = m_editor.button(QStringLiteral("connect_disconnect"));
    activation->setText(QStringLiteral("Active"));
    activation->setIcon(m_editor.ImageList3.picture(QStringLiteral("connected")));
    m_engine.SetStatus(StateWaitingForCall);
    m_statusPanel.setText(callStateText(callStateDisplay(StateWaitingForCall)->lineText, m_state.RingCount));
}

void LineControl::deactivate()
{
    for (const char *key : { "modem", "save", "variables" })
        m_editor.button(QString::fromLatin1(key))->setEnabled(true);
    const int index = m_script.Tree.tagOf(m_editor.selectedKey());
    if (m_script.Actions.contains(index))
        m_editor.setEditButtons(m_script.Actions[index]);
    QAction *activation = m_editor.button(QStringLiteral("connect_disconnect"));
    activation->setText(QStringLiteral("Not Active"));
    activation->setIcon(m_editor.ImageList3.picture(QStringLiteral("disconnected")));
    m_engine.SetStatus(StateIdle);
    m_statusPanel.setText(callStateText(callStateDisplay(StateIdle)->lineText, m_state.RingCount));
}
