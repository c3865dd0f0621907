#pragma once
// The check a line window's script passes before its line may run: every action against the
// window's device, stopping at the first rule that fails, and then always the device itself,
// offering the device chooser where it is missing or no longer in the device table. Every
// message and question goes through Msg::messageBox with no title.

#include <QString>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QProgressBar;
class QWidget;
class ScriptModel;

namespace ScriptValidation {

// What the check needs of its line window. An empty function does nothing.
struct WindowSide {
    // Shows the node about to be checked: its properties in the panel (which may write
    // default parameters into its record), the node selected in the tree and one yield to the
    // message loop; then statusText in panel "status" and position (from 1) in the progress
    // bar. ValidationLock::showProgress does the last two.
    std::function<void(const QString &key, const QString &statusText, int position)> showNode;
    // The device chooser of the script (SelectTapiPort below, with the window's caption).
    std::function<void()> selectTapiPort;
};

struct Result {
    // The script may run on the window's device.
    bool valid = false;
    // Set when a failure ended the check early (the mailbox query): the device checks did
    // not run, valid is false, and the caller logs this text by its error convention.
    QString error;
};

// Runs the check on the script and its device copy (script.LineDevice, which the device
// checks may clear and rebind through window.selectTapiPort). Restoring the window
// afterwards is the caller's: see ValidationLock.
Result ValidateScript(ScriptModel &script, const WindowSide &window);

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

// The line window's caption for its script and device: the file name of scriptPath when the
// script has a file, else the caption's text before its first " on "; then " on " and the
// device's address name.
QString deviceCaption(const QString &scriptPath, const QString &caption, const QString &addressName);

// Lets the user choose the script's device in the device chooser, the current one
// preselected. On Ok binds the chosen device-table row into script.LineDevice and answers the
// new caption (deviceCaption); on Cancel changes nothing and answers no caption.
std::optional<QString> SelectTapiPort(ScriptModel &script, const QString &caption);

} // namespace ScriptValidation
