/*
 * Shows trace lines in a read-only text window. mirrorLogIntoDebugWindow registers
 * appendToDebugWindow with the log, which then passes lines here; they are dropped while no
 * DebugForm is loaded. Closing the window also clears the flag gDebugWindowOpen.
 */
#include "shell/debug_form.h"

#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "widgets/forms.h"

#include <QMenuBar>
#include <QPlainTextEdit>

namespace {
constexpr int kMargin = 8;
constexpr int kDebugWindowLimit = 20000;

// The text box holds single line ends; cutting the first line keeps the line end that
// followed it as the first character.
void appendToDebugWindow(const QString &line)
{
    DebugForm *window = loadedForm<DebugForm>();
    if (!window)
        return;
    QString text = window->DebugText->toPlainText() + u'\n' + line;
    if (text.size() > kDebugWindowLimit) {
        // The search starts at 1 because the text itself begins with a line end, put there by the
        // first append or left by the last cut. From 0 it would find that one, and nothing would
        // be cut.
        const qsizetype lineEnd = text.indexOf(u'\n', 1);
        if (lineEnd > 0)
            text.remove(0, lineEnd);
    }
    window->DebugText->setPlainText(text);
}
} // namespace

void mirrorLogIntoDebugWindow()
{
    setLogMirror(appendToDebugWindow);
}

DebugForm::DebugForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("Debug"));
    auto *central = new QWidget(this);
    setCentralWidget(central);
    DebugText = new QPlainTextEdit(central);
    DebugText->setObjectName(QStringLiteral("DebugText"));
    DebugText->setAccessibleName(QStringLiteral("DebugText"));
    DebugText->setReadOnly(true);
    DebugText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DebugText->move(kMargin, kMargin);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mClear = edit->addAction(QStringLiteral("&Clear"));
    mClear->setObjectName(QStringLiteral("mClear"));
    connect(mClear, &QAction::triggered, DebugText, &QPlainTextEdit::clear);
    resize(600, 400);
}

void DebugForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A minimised window has no useful size, so the text box keeps its last one.
    if (isMinimized())
        return;
    const QWidget *area = centralWidget();
    // The margins can exceed a very small window; qMax keeps the size from going negative.
    DebugText->resize(
        qMax(0, area->width() - 2 * kMargin - 100 / kTwipsPerPixel), qMax(0, area->height() - 900 / kTwipsPerPixel));
}

void DebugForm::closeEvent(QCloseEvent *event)
{
    gDebugWindowOpen = 0;
    QMainWindow::closeEvent(event);
}
