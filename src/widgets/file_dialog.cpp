#include "widgets/file_dialog.h"

#include <QApplication>
#include <QFileDialog>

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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        entries.append(parts.at(i) + QStringLiteral(" (") + patterns + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString getOpenFileName(const OpenRequest &request, QWidget *parent)
{
    if (hook().enabled) {
        hook().requests.append(request);
        return hook().queued.isEmpty() ? QString() : hook().queued.takeFirst();
    }
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), request.title, request.initialDir,
        dialogFilter(request.filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(request.defaultExt);
    if (!request.fileName.contains(u'*'))
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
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
    hook().queued.clear();
    hook().requests.clear();
}

} // namespace Hook

} // namespace FileDialog
