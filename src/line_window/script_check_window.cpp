/*
 * Freezes a line window for the length of a script check and runs the device choice for a script.
 * The lock works by scope: its constructor disables the tree and toolbar buttons and sets up the
 * progress bar, showProgress reports while it lives, and its destructor undoes the changes however
 * the check ends. The device choice changes the script only after a confirmed selection.
 */
#include "line_window/script_check_window.h"

#include "line/script_validation.h"
#include "script/device_choice.h"
#include "script/script_model.h"
#include "telephony_setup/modem_select_form.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <utility>

namespace ScriptValidation {

ValidationLock::ValidationLock(QWidget *tree, std::function<QAction *(const QString &key)> button, QLabel *status,
    QProgressBar *progress, int nodeCount)
    : m_tree(tree)
    , m_button(std::move(button))
    , m_status(status)
    , m_progress(progress)
{
    // Override cursors stack in Qt, so this push needs exactly one restore, which the destructor
    // makes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_tree)
        m_tree->setEnabled(false);
    for (const char *key : { "save", "variables", "connect_disconnect", "modem" })
        setButtonEnabled(key, false);
    // A missing button function or an unknown key counts as disabled, so the destructor leaves
    // that pair alone.
    auto enabled = [this](const char *key) {
        QAction *action = m_button ? m_button(QString::fromLatin1(key)) : nullptr;
        return action && action->isEnabled();
    };
    // The state is read before the button is disabled, since the destructor relies on it. "mpaste"
    // is not asked for its own state but follows "mAction" both ways.
    m_insertWasEnabled = enabled("mAction");
    if (m_insertWasEnabled) {
        setButtonEnabled("mAction", false);
        setButtonEnabled("mpaste", false);
    }
    m_deleteWasEnabled = enabled("deleteaction");
    if (m_deleteWasEnabled) {
        setButtonEnabled("deleteaction", false);
        setButtonEnabled("mcopy", false);
    }
    if (m_progress) {
        m_progress->setMinimum(0);
        m_progress->setMaximum(nodeCount);
        // The bar starts at the first node: 5 nodes give 1, and an empty script gives 0, which
        // keeps the value within the maximum.
        m_progress->setValue(qMin(1, nodeCount));
    }
}

ValidationLock::~ValidationLock()
{
    if (m_tree)
        m_tree->setEnabled(true);
    // These four come back enabled whatever their state was before the lock; only the insert and
    // delete pairs are remembered.
    for (const char *key : { "save", "variables", "connect_disconnect", "modem" })
        setButtonEnabled(key, true);
    if (m_insertWasEnabled) {
        setButtonEnabled("mAction", true);
        setButtonEnabled("mpaste", true);
    }
    if (m_deleteWasEnabled) {
        setButtonEnabled("deleteaction", true);
        setButtonEnabled("mcopy", true);
    }
    if (m_status)
        m_status->setText(QStringLiteral("Status: Not Active"));
    if (m_progress)
        m_progress->setValue(0);
    QApplication::restoreOverrideCursor();
}

void ValidationLock::showProgress(const QString &statusText, int position)
{
    if (m_status)
        m_status->setText(statusText);
    if (m_progress)
        m_progress->setValue(position);
}

void ValidationLock::setButtonEnabled(const char *key, bool enabled) const
{
    if (QAction *action = m_button ? m_button(QString::fromLatin1(key)) : nullptr)
        action->setEnabled(enabled);
}

std::optional<QString> SelectTapiPort(ScriptModel &script, const QString &caption)
{
    const std::optional<qint16> chosen = ModemSelectForm::choosePortIndex(script.LineDevice.PortIndex);
    if (!chosen)
        return std::nullopt;
    // Binding comes before the caption, which is built from the AddressName in the same
    // LineDevice.
    DeviceChoice::bindPortIndex(script.LineDevice, *chosen);
    return deviceCaption(script.ScriptFileName, caption, script.LineDevice.AddressName);
}

} // namespace ScriptValidation
