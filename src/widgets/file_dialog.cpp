/*
 * Asks for a file to open or to save, through Qt's dialog or, while the hook is on, from a queue
 * of prepared paths. Both public functions try hookedAnswer first and go on to chosenFile only
 * when it gives nullopt. Saving then adds its own question about an existing file, for queued
 * paths as well. Switch, queue and record sit in one static state, so entries left by one test
 * stay until clear().
 */
#include "widgets/file_dialog.h"

#include "widgets/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <optional>

namespace FileDialog {

namespace {

struct HookState {
    bool enabled = false;
    QStringList queued;
    QList<OpenRequest> requests;
};

HookState &hook()
{
    static HookState state;
    return state;
}

} // namespace

QString dialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Takes the parts in pairs: "a|*.x;*.y|b|*.z" becomes "a (*.x *.y);;b (*.z)". A last
    // description without a pattern is dropped, and an empty filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        entries.append(parts.at(i) + QStringLiteral(" (") + patterns + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

namespace {

// The hook's answer to a request, recorded; nullopt when no hook is on.
std::optional<QString> hookedAnswer(const OpenRequest &request)
{
    if (!hook().enabled)
        return std::nullopt;
    hook().requests.append(request);
    // An empty string still counts as an answer; only nullopt lets the caller open a real dialog.
    return hook().queued.isEmpty() ? QString() : hook().queued.takeFirst();
}

QString chosenFile(const OpenRequest &request, QWidget *parent)
{
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), request.title, request.initialDir,
        dialogFilter(request.filter));
    if (request.save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Asked by our own message box, which a test can answer.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    // Completes a name typed without an extension, so that getSaveFileName checks the name that
    // will really be written.
    dialog.setDefaultSuffix(request.defaultExt);
    // A name with a wildcard is a pattern and no file, so it is not preselected.
    if (!request.fileName.contains(u'*'))
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString getOpenFileName(const OpenRequest &request, QWidget *parent)
{
    const std::optional<QString> hooked = hookedAnswer(request);
    return hooked ? *hooked : chosenFile(request, parent);
}

QString getSaveFileName(const OpenRequest &request, QWidget *parent)
{
    OpenRequest saving = request;
    // Set before the hook is asked, so that the recorded request also shows it was for saving.
    saving.save = true;
    const std::optional<QString> hooked = hookedAnswer(saving);
    const QString path = hooked ? *hooked : chosenFile(saving, parent);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return path;
    const QString question
        = QDir::toNativeSeparators(path) + QStringLiteral(" already exists.\nDo you want to replace it?");
    // No is the default, so neither Enter nor a run without a display replaces the file. A refusal
    // looks like a cancelled dialog to the caller.
    return Msg::messageBox(question, Msg::YesNo, Msg::Exclamation, saving.title, parent, Msg::No) == Msg::Yes
        ? path
        : QString();
}

namespace Hook {

void setEnabled(bool enabled)
{
    hook().enabled = enabled;
}

bool isEnabled()
{
    return hook().enabled;
}

void setNextFile(const QString &path)
{
    hook().queued.append(path);
}

const QList<OpenRequest> &requests()
{
    return hook().requests;
}

void clear()
{
    // Leaves the hook switched on or off as it was.
    hook().queued.clear();
    hook().requests.clear();
}

} // namespace Hook

} // namespace FileDialog
