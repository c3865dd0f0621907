#include "line/line_control.h"

#include "editor/script_editor.h"

#include <QAction>
#include <QLabel>

namespace {
const char *const kLockedWhileActive[] = { "modem", "save", "mAction", "mpaste", "deleteaction", "mcopy" };
} // namespace

LineControl::LineControl(ScriptEditor &editor, QLabel &statusPanel)
    : m_editor(editor)
    , m_statusPanel(statusPanel)
{
    m_statusPanel.setText(QStringLiteral("Not Active"));
}

bool LineControl::isActive() const
{
    const QAction *modem = m_editor.button(QStringLiteral("modem"));
    return modem && !modem->isEnabled();
}

void LineControl::Connect_Disconnect()
{
    setActive(!isActive());
}

void LineControl::setActive(bool active)
{
    for (const char *key : kLockedWhileActive) {
        if (QAction *button = m_editor.button(QString::fromLatin1(key)))
            button->setEnabled(!active);
    }
    m_statusPanel.setText(active ? QStringLiteral("Waiting for Incoming Call") : QStringLiteral("Not Active"));
}
