/*
 * Edits the script's notes in a plain text box, converting between the CR LF of the script and the
 * LF of the box, and limits how long typing or pasting can make them. setNotes stores the text as
 * given, the text as shown and its length. text() compares against the first two to return
 * untouched notes exactly, while keepWithinLength measures every later edit against the length.
 */
#include "editor/notes_form.h"

#include "widgets/dialog_frame.h"
#include "widgets/modal_hook.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

frmNotes::frmNotes(QWidget *parent)
    : QDialog(parent,
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmNotes"));
    setWindowTitle(QStringLiteral("Notes"));
    setFixedSize(twipsRect(0, 0, 4890, 3120).size());

    Notes = new QPlainTextEdit(this);
    Notes->setObjectName(QStringLiteral("Notes"));
    Notes->setAccessibleName(QStringLiteral("Notes"));
    Notes->setGeometry(twipsRect(84, 72, 4728, 2292));
    connect(Notes->document(), &QTextDocument::contentsChange, this,
        [this](int position, int, int added) { keepWithinLength(position, added); });

    CmdOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Ok"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdOk->setGeometry(twipsRect(1464, 2448, 780, 555));
    cmdCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twipsRect(2592, 2448, 780, 555));
    for (QPushButton *button : { CmdOk, cmdCancel })
        button->setAutoDefault(false);
    // Escape and the close box reject: cancel stays true.
    connect(CmdOk, &QPushButton::clicked, this, &frmNotes::pressOk);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNotes::pressCancel);
    centreOnScreen(this);
}

int frmNotes::notesLength(const QString &shown)
{
    // Counts each LF twice, for the CR LF it becomes: "a", LF, "b" is 3 characters here and gives
    // 4.
    return int(shown.size() + shown.count(u'\n'));
}

void frmNotes::setNotes(const QString &notes)
{
    m_given = notes;
    QString shown = notes;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // setPlainText also reports a content change; without the flag, notes over the limit would be
    // cut on loading.
    m_limiting = true;
    Notes->setPlainText(shown);
    m_limiting = false;
    // Read back from the box, not taken from shown, so that text() compares like with like.
    m_shown = Notes->toPlainText();
    m_length = notesLength(m_shown);
}

QString frmNotes::text() const
{
    QString notes = Notes->toPlainText();
    // Returning m_given keeps line ends that the conversion would alter, such as a lone LF.
    if (notes == m_shown)
        return m_given;
    notes.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return notes;
}

void frmNotes::keepWithinLength(int position, int added)
{
    if (m_limiting)
        return;
    const int before = m_length;
    int now = notesLength(Notes->toPlainText());
    // From 17990, a paste of 30 gives 18020 and 18000 is allowed, so 20 go. From 18500, typing 10
    // gives 18510 and 18500 is allowed, so 10 go. Deleting lowers m_length and with it the ceiling
    // for an overlong text.
    const int allowed = qMax(kMaxLength, qMin(before, now));
    if (added > 0 && now > allowed) {
        // removeSelectedText reports a change of its own, which would otherwise re-enter this
        // method.
        m_limiting = true;
        QTextCursor cursor(Notes->document());
        // Drops the end of what was just typed or pasted until the text fits.
        int end = position + added;
        while (now > allowed && end > position) {
            // Never reaches before position, so older text is not cut. A removed line end frees
            // two, so the result can land below the limit.
            const int cut = qMin(now - allowed, end - position);
            cursor.setPosition(end - cut);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            end -= cut;
            now = notesLength(Notes->toPlainText());
        }
        m_limiting = false;
    }
    m_length = now;
}

int frmNotes::showModal()
{
    return ModalHook<frmNotes>::showModal(*this);
}

void frmNotes::setTestDriver(std::function<void(frmNotes &)> driver)
{
    ModalHook<frmNotes>::setDriver(std::move(driver));
}

void frmNotes::pressOk()
{
    cancel = false;
    hide();
}

void frmNotes::pressCancel()
{
    // Leaves cancel at its initial true, which holds as long as this dialog has not been through
    // pressOk.
    hide();
}
