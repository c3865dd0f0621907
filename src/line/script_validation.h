#pragma once
// The check a line window's script passes before its line may run: every action against the
// window's device, stopping at the first rule that fails, and then always the device itself,
// offering the device chooser where it is missing or no longer in the device table. Every
// message and question goes through Msg::tell with no title.

#include <QString>

#include <functional>

class ScriptModel;

namespace ScriptValidation {

// What the check needs of its line window. An empty function does nothing.
struct WindowSide {
    // Shows the node about to be checked: its properties in the panel (which may write
    // default parameters into its record), the node selected in the tree and one yield to the
    // message loop; then statusText in panel "status" and position (from 1) in the progress
    // bar. the line window's validation lock does the last two.
    std::function<void(const QString &key, const QString &statusText, int position)> showNode;
    // The device chooser of the script (the line window's SelectTapiPort, with its caption).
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
// checks may clear and rebind through window.selectTapiPort). Holding the window still
// and restoring it afterwards is the caller's.
Result ValidateScript(ScriptModel &script, const WindowSide &window);

// The line window's caption for its script and device: the file name of scriptPath when the
// script has a file, else the caption's text before its first " on "; then " on " and the
// device's address name.
QString deviceCaption(const QString &scriptPath, const QString &caption, const QString &addressName);

} // namespace ScriptValidation
