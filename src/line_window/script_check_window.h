#pragma once
// The line window's side of the script check before its line runs: the window held still,
// and the device chooser.

#include <QString>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QProgressBar;
class QWidget;
class ScriptModel;

namespace ScriptValidation {

// Holds a line window still while its script is checked: the hourglass pointer, the tree
// and the toolbar buttons "save", "variables", "connect_disconnect" and "modem" disabled,
// "mAction" with "mpaste" and "deleteaction" with "mcopy" disabled when they were enabled,
// the progress bar set from 0 to the node count. The destructor puts all of it back on every
// path, with panel "status" reading "Status: Not Active" and the progress bar at 0. Any
// widget may be null; button answers nullptr for a key the toolbar lacks.
class ValidationLock {
public:
    ValidationLock(QWidget *tree, std::function<QAction *(const QString &key)> button, QLabel *status,
        QProgressBar *progress, int nodeCount);
    ~ValidationLock();
    ValidationLock(const ValidationLock &) = delete;
    ValidationLock &operator=(const ValidationLock &) = delete;

    void showProgress(const QString &statusText, int position);

private:
    void setButtonEnabled(const char *key, bool enabled) const;

    QWidget *m_tree;
    std::function<QAction *(const QString &key)> m_button;
    QLabel *m_status;
    QProgressBar *m_progress;
    bool m_insertWasEnabled = false;
    bool m_deleteWasEnabled = false;
};

// Lets the user choose the script's device in the device chooser, the current one
// preselected. On Ok binds the chosen device-table row into script.LineDevice and answers the
// new caption (deviceCaption); on Cancel changes nothing and answers no caption.
std::optional<QString> SelectTapiPort(ScriptModel &script, const QString &caption);

} // namespace ScriptValidation
