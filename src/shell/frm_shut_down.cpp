/*
 * Keeps the user informed while the program ends and decides when the waiting is over. A timer
 * drives it: each tick gathers the captions of windows still loaded, refills the list, then either
 * arms the next tick or hides the dialog. Hiding is the sign that the wait has ended, whether the
 * list ran empty or the time ran out.
 */
#include "shell/frm_shut_down.h"

#include "core/timer.h"
#include "shell/main_form.h"
#include "widgets/dialog_frame.h"
#include "widgets/forms.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QVBoxLayout>

namespace {

bool isWaitedFor(const QWidget *window)
{
    const QByteArray kind = window->metaObject()->className();
    return kind != "MainForm" && kind != "ScriptFrm" && kind != "frmShutDown";
}

// The program's own windows; the toolkit's helper windows (menus, tool tips, the frame's
// controls) all have classes of its own, named with a leading "Q".
bool isLoadedWindow(const QWidget *widget)
{
    // Visibility is not tested, so a loaded window that is hidden still counts.
    return widget->isWindow() && !QByteArray(widget->metaObject()->className()).startsWith('Q');
}

} // namespace

QStringList otherOpenWindows()
{
    QStringList captions;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (isLoadedWindow(widget) && isWaitedFor(widget))
            captions.append(widget->windowTitle());
    }
    // Windows inside the main form's area are not top-level widgets, so the loop above misses
    // them.
    if (MainForm *main = loadedForm<MainForm>()) {
        for (QWidget *child : main->childWindows()) {
            if (isWaitedFor(child))
                captions.append(child->windowTitle());
        }
    }
    return captions;
}

frmShutDown::frmShutDown(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmShutDown"));
    setWindowTitle(QStringLiteral("Shutting Down ZrQuillonPro"));
    Label1 = new QLabel(QStringLiteral("Please wait while the following processes are completing:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("List1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(List1);
    setFixedSize(380, 200);
    centreOnScreen(this);
    Timer1 = new Timer(QStringLiteral("Timer1"), this, 500, true);
    connect(Timer1, &Timer::tick, this, &frmShutDown::Timer1_Timer);
}

void frmShutDown::Timer1_Timer()
{
    Timer1->setEnabled(false);
    // The interval that just ran out is added before it changes. The sum goes 500, 2500, 4500 and
    // so on, so the 31st tick, at 60500, is the first to pass the 60000 limit.
    m_waitedMs += Timer1->Interval();
    Timer1->setInterval(2000);
    const QStringList open = otherOpenWindows();
    List1->clear();
    List1->addItems(open);
    // A window that never closes by itself must not keep the program from ending.
    if (!open.isEmpty() && m_waitedMs < kMaximumWaitMs) {
        Timer1->setEnabled(true);
        return;
    }
    hide();
}
