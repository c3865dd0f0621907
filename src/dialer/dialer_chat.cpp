// The dialer's chat panel and the identity it sends on its own outgoing call.

#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/chat_boxes.h"
#include "dialer/chat_history.h"
#include "dialer/dialer_form.h"
#include "session/line_session.h"
#include "telephony/user_user_info.h"

#include <QGroupBox>
#include <QPushButton>

namespace {

const QString kIpDialer = QStringLiteral("ipdialer");

// The division is done in double, then rounded: at 15 twips to a pixel, 200 twips are 13.33 and
// give 13 pixels.
int chatPixels(int twips)
{
    return qRound(double(twips) / kTwipsPerPixel);
}

QString ownChatName()
{
    const auto name = [](const char *key) { return Settings::read(kIpDialer, QLatin1String(key), QString()); };
    return ChatHistory::ownName(name("kelmorasalutation"), name("kelmorafirstname"), name("kelmoralastname"));
}

// Needs a call that is not null. A failed send is only logged while debugging is on; the caller is
// not told.
void sendOnCall(const Tel::CallPtr &call, const QByteArray &wire, const QString &what)
{
    if (const int result = call->setUserUserInfo(wire); result != Tel::S_OK && gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), what + QStringLiteral(" not sent: ") + QString::number(result));
}

} // namespace

void DialerForm::createChatPanel()
{
    ChatButton = addButton("ChatButton", QStringLiteral("Chat"), QStringLiteral("Shows/Hides the text chat window"));
    ChatButton->hide();
    connect(ChatButton, &QPushButton::clicked, this, [this] { ChatButton_Click(); });
    ChatFrame = new QGroupBox(QStringLiteral("Chat"), this);
    named(ChatFrame, "ChatFrame");
    ChatFrame->hide();
    ResultBox = new ChatHistoryBox(ChatFrame);
    named(ResultBox, "ResultBox");
    TextBoxIn = new ChatInputBox(ChatFrame);
    named(TextBoxIn, "TextBoxIn");
    TransmitButton = new QPushButton(QStringLiteral("Send"), ChatFrame);
    named(TransmitButton, "TransmitButton");
    connect(TransmitButton, &QPushButton::clicked, this, [this] { TransmitButton_Click(); });
    // Enter clicks the button, so both ways of sending run the same handler.
    connect(TextBoxIn, &ChatInputBox::enterPressed, TransmitButton, &QPushButton::click);
    connect(TransmitIDTimer, &Timer::tick, this, [this] { TransmitIDTimer_Timer(); });
}

void DialerForm::UpdateChatBox(const QString &UpdateType, const QString &Data)
{
    const QString entry = ChatHistory::entry(
        UpdateType, Data, ownChatName(), ChatHistory::otherParty(NumberToDial->toPlainText().replace(u'\n', "\r\n")));
    ChatHistory::append(state.ChatHistory, entry);
    ResultBox->setRtfText(ChatHistory::document(state.ChatHistory));
    // Opening through the button also widens the window and saves the setting. The test is
    // isHidden because isVisible is false for an open panel too while the dialer window itself is
    // not shown, and the click would then close it.
    if (ChatFrame->isHidden())
        ChatButton->click();
}

void DialerForm::ChatButton_Click()
{
    if (!ChatFrame->isHidden()) {
        ChatFrame->hide();
        // The frame was placed at the window's old width, so its x is the width to go back to:
        // opened at 300, it closes to 300.
        setFixedWidth(ChatFrame->x());
        Settings::write(kIpDialer, QStringLiteral("showchat"), QStringLiteral("0"));
    } else {
        ChatFrame->move(width(), ChatFrame->y());
        ChatFrame->show();
        setFixedWidth(ChatFrame->x() + ChatFrame->width() + chatPixels(200));
        Settings::write(kIpDialer, QStringLiteral("showchat"), QStringLiteral("1"));
        TextBoxIn->setFocus();
    }
    alignTitleButtonsToChat();
}

void DialerForm::alignTitleButtonsToChat()
{
    MinButton1->resize(MinButton1->height(), MinButton1->height());
    MaxButton1->resize(MinButton1->size());
    // The right button is placed first, as the left one is measured from it. At 15 twips to a
    // pixel, a window 600 wide with buttons of 16 puts them at 579 and 562.
    MaxButton1->move(width() - MaxButton1->width() - chatPixels(80), MaxButton1->y());
    MinButton1->move(MaxButton1->x() - MinButton1->width() - chatPixels(20), MinButton1->y());
}

// On its own call the dialer sends after one turn of the event loop, and only to a call
// that is connected then; the entry shows either way.
void DialerForm::TransmitButton_Click()
{
    const QString text = TextBoxIn->chatText();
    if (state.TalksThroughLine) {
        if (LineSession *line = talkSession())
            line->sendChat(text);
        showOwnChatEntry(text);
        return;
    }
    // Without a call nothing is shown and the typed text stays in the box.
    if (!m_ownCall->call())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            // The call is fetched again because it may have ended since the click; the text was
            // taken at the click, so later typing does not change what is sent.
            const Tel::CallPtr call = m_ownCall->call();
            if (call && call->state() == Tel::CS_CONNECTED)
                sendOnCall(call, UserUserInfo::encodeChat(text), QStringLiteral("chat"));
            showOwnChatEntry(text);
        },
        Qt::QueuedConnection);
}

void DialerForm::showOwnChatEntry(const QString &text)
{
    UpdateChatBox(QStringLiteral("local"), text);
    TextBoxIn->clear();
    TextBoxIn->setFocus();
}

// Whatever the call's state: on a call still ringing the identity is what the called
// station's screening waits for.
void DialerForm::TransmitIDTimer_Timer()
{
    // Stopped at the first tick, so each start sends the identity at most once;
    // ownCallStateChanged starts it at CS_INPROGRESS in the IP editions.
    TransmitIDTimer->setEnabled(false);
    if (!m_ownCall->call())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call may have been forgotten before this queued step runs, so it is tested a
            // second time.
            if (const Tel::CallPtr call = m_ownCall->call())
                sendOnCall(call, UserUserInfo::encodeIdentity(), QStringLiteral("identity"));
        },
        Qt::QueuedConnection);
}
