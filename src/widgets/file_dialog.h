#pragma once
// The system's file dialogs, to open and to save. Filters are written as the system keeps them,
// "description|pattern" pairs joined by "|". A test hook gives the next answers and
// records what was asked.

#include <QList>
#include <QString>

class QWidget;

namespace FileDialog {

struct OpenRequest {
    QString title;
    QString fileName; // the name the dialog starts with, such as "*.cfe"
    QString filter; // "Call Flow File(*.cfe)|*.cfe"
    QString initialDir;
    QString defaultExt;
    bool save = false; // set by getSaveFileName
};

// Shows the open dialog for an existing file; returns its full path, or "" when cancelled.
QString getOpenFileName(const OpenRequest &request, QWidget *parent = nullptr);

// Shows the save dialog; returns the chosen full path, or "" when cancelled. A file that
// exists is replaced only when the user agrees (the question is the system's message box).
QString getSaveFileName(const OpenRequest &request, QWidget *parent = nullptr);

// "a|*.x|b|*.y" as the dialog's own filter list.
QString dialogFilter(const QString &filter);

// While enabled no dialog is shown: each request takes the next queued file ("" when none
// is queued, as if cancelled) and is recorded.
namespace Hook {
void setEnabled(bool enabled);
bool isEnabled();
void setNextFile(const QString &path);
const QList<OpenRequest> &requests();
void clear();
} // namespace Hook

} // namespace FileDialog
