/*
 * Keeps what the board remembers about the dialer window and owns the one board that board() hands
 * out.
 */
#include "board/program_board.h"

#include <QVariant>

void ProgramBoard::setDialerLoaded(bool loaded)
{
    m_dialerLoaded = loaded;
    // A closed dialer must leave no call count or boxes behind.
    if (!loaded) {
        m_dialerOwnCalls = 0;
        setDialerVideoBoxes(nullptr, nullptr);
    }
}

void ProgramBoard::setDialerVideoBoxes(QObject *otherParty, QObject *preview)
{
    m_otherPartyBox = otherParty;
    m_previewBox = preview;
}

// A widget's size is its property; the board itself knows no widgets.
VideoBox ProgramBoard::boxOf(const QPointer<QObject> &box)
{
    // QPointer turns null once its widget is destroyed.
    if (!box)
        return {};
    return { box.data(), box->property("size").toSize() };
}

ProgramBoard &board()
{
    static ProgramBoard theBoard;
    return theBoard;
}
