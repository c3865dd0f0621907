// The windows' part of the fixture: message boxes and file dialogs under the test's control in
// every program folder, and the helpers that answer modal dialogs.
#include "support/fixture.h"

#include "core/user_message.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QTimer *&modalCloser()
{
    static QTimer *timer = nullptr;
    return timer;
}

void resetWindowGlobals()
{
    Msg::setMessageFunction([](const QString &text, Msg::Buttons buttons, Msg::Icon icon, const QString &title) {
        return Msg::messageBox(text, buttons, icon, title);
    });
    VoiceFileForm::setTestDriver(nullptr);
}

void takeBoxesAndDialogs()
{
    Msg::Hook::setEnabled(true);
    Msg::Hook::clear();
    FileDialog::Hook::setEnabled(true);
    FileDialog::Hook::clear();
}

void forgetBoxesAndDialogs()
{
    Msg::Hook::clear();
    FileDialog::Hook::clear();
}

[[maybe_unused]] const bool registered = addGlobalReset(PMX_TEST_SUPPORT_ROW, resetWindowGlobals)
    && addFolderHooks(takeBoxesAndDialogs, forgetBoxesAndDialogs);

} // namespace

void autoCloseModalDialogs(int delayMs)
{
    stopAutoCloseModalDialogs();
    modalCloser() = new QTimer();
    modalCloser()->setInterval(qMax(10, delayMs));
    QObject::connect(modalCloser(), &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    modalCloser()->start();
}

void stopAutoCloseModalDialogs()
{
    delete modalCloser();
    modalCloser() = nullptr;
}

QObject *onNextModalDialog(std::function<void(QDialog *)> action)
{
    // Owned by the application, so a wait for a dialog that never opens ends with it.
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(5);
    const QPointer<QWidget> alreadyOpen = QApplication::activeModalWidget();
    QObject::connect(poll, &QTimer::timeout, [poll, action, alreadyOpen] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == alreadyOpen)
            return;
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
    return poll;
}
