// The dialer's chat panel: the history's entries as rich text and what the box shows of
// them, the panel's button, the input box, and chat and identity sent on the dialer's call.

#include "core/settings.h"
#include "core/timer.h"
#include "dialer/chat_boxes.h"
#include "dialer/chat_history.h"
#include "dialer/dialer_form.h"
#include "platform/telephony/sim_driver.h"
#include "support/fixture.h"
#include "telephony/user_user_info.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace Tel;

namespace {

// The opening brace of the group stays open here, so a whole document is this header, the history
// and one closing brace. The colour table starts with an empty entry, which makes \cf1 blue and
// \cf2 red, while \cf0 is the box's own colour. \fs counts half points, so \fs18 gives 9 point.
const QString kHeader = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 arial;}}"
                                       "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\\fs18 ");

// Writes the three parts together, so an empty argument also wipes a part stored earlier in the
// same folder. It is called after open(), which puts a new program folder in place.
void setName(const QString &salutation, const QString &first, const QString &last)
{
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("kelmorasalutation"), salutation);
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("kelmorafirstname"), first);
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("kelmoralastname"), last);
}

// A choice that was never stored reads as an empty string, so it cannot be taken for a stored "0".
QString showChat()
{
    return Settings::read(QStringLiteral("ipdialer"), QStringLiteral("showchat"), QString());
}

// The twips a size in pixels stands for, to the pixel.
bool twipsAre(int pixels, int twips)
{
    // One pixel is 15 twips. A whole number of pixels fits 2415 only at 161, while 5915 lies
    // between two pixels and takes 394 (5910) or 395 (5925); 393 is 20 twips off and fails.
    return qAbs(pixels * 15 - twips) < 15;
}

// The format of the first character of a text in the document.
QTextCharFormat formatAt(const QTextDocument &document, const QString &text)
{
    // The first match counts, so a text looked up here must not occur earlier in the document.
    const int at = int(document.toPlainText().indexOf(text));
    // A cursor can only be made on a non-const document. This one just reads, so the cast changes
    // nothing in it.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // charFormat() describes the character before the cursor, hence the place one past the match.
    // For a text that is not found, -1 becomes position 0, which is still a valid place.
    cursor.setPosition(at + 1);
    // A missing text gives a default format, which names no font family, so the caller's family
    // check fails instead of passing on a neighbour's format.
    return at < 0 ? QTextCharFormat() : cursor.charFormat();
}

} // namespace

// Tests start from open(), which gives them a new program folder and a form loaded from it. Tests
// that need a call then use ownCall(), and read what went out on it from the simulated driver's
// log. cleanup() takes all of this down again, so no test depends on another's history, settings
// or call.
class TestDialerChat : public QObject {
    Q_OBJECT
private:
    // Declared before the form so that it is destroyed after it: the form's settings live in this
    // folder.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DialerForm> m_dialer;

    DialerForm *open(int edition = 7)
    {
        // The folder must exist before the form, because the form takes stored settings such as
        // the open chat panel while it is constructed.
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        m_dialer = std::make_unique<DialerForm>();
        // The pointer is borrowed. It dangles as soon as m_dialer is given another form.
        return m_dialer.get();
    }

    // The dialer's own call to another station, ringing there until it is answered. The
    // identity the dial sent and the timer that sends it again are cleared away.
    CallPtr ownCall()
    {
        m_folder->writeFile(QStringLiteral("telephony.ini"),
            "[address]\nname=IP Line\nprovider=h323.tsp\nwaveout=0\naddresstypes=16\nterminals=1\n");
        SimDriver::reset();
        SimDriver::setLogging(true);
        // The far end would answer by itself only after an hour, so within a test the call keeps
        // ringing until answerOutgoing() is called.
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Answer, 3600 * 1000);
        // The checking macros return without a value and cannot stand in a function that returns
        // one. Failure is reported as a null call, which callers must verify before they use it.
        if (!m_dialer->ownCall().dial(1, QStringLiteral("192.0.2.20"), {}))
            return nullptr;
        const CallPtr call = m_dialer->ownCall().call();
        // The dial starts this timer some time later. Switching it off before it has started would
        // have no effect, so its start is awaited first.
        if (!QTest::qWaitFor([this] { return m_dialer->TransmitIDTimer->Enabled(); }))
            return nullptr;
        m_dialer->TransmitIDTimer->setEnabled(false);
        // Cleared after the timer is off, so what the log holds from here on was sent by the
        // test's own steps.
        SimDriver::clearLog();
        return call;
    }

    // Decodes the logged messages in the order they were sent, so one comparison covers content,
    // order and number.
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const QByteArray &bytes : SimDriver::log().userUserInfoSent)
            texts.append(UserUserInfo::decode(bytes));
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        // With the hook on, message boxes are recorded rather than left waiting for a person who
        // is not there.
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
    }

    void cleanup()
    {
        // The form goes first, while the driver that carries its call and the folder behind its
        // settings still exist. The folder goes last.
        m_dialer.reset();
        Msg::Hook::setEnabled(false);
        SimDriver::setLogging(false);
        SimDriver::reset();
        m_folder.reset();
    }

    void entries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("name"); // salutation, first, last
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("shown");

        const QStringList noName { "", "", "" };
        // The blank after \b0 ends the control word and is not text, so an own entry shows no
        // blank after the colon. Without a stored name the entry is headed "You".
        QTest::newRow("own, no name") << "local"
                                      << "hi" << noName << ""
                                      << "\\b You :\\b0 hi\\par"
                                      << "You :hi\n";
        // The parts are trimmed and joined with single blanks: " Dr. ", an empty first name and
        // "Fox " become "Dr. Fox", with no double blank for the missing part.
        QTest::newRow("own, salutation and last name") << "local"
                                                       << "hi" << QStringList { " Dr. ", "", "Fox " } << ""
                                                       << "\\b Dr. Fox :\\b0 hi\\par"
                                                       << "Dr. Fox :hi\n";
        // Empty data still makes an entry, with the name alone on its line.
        QTest::newRow("own, full name") << "local"
                                        << "" << QStringList { "Dr.", "Dana", "Fox" } << ""
                                        << "\\b Dr. Dana Fox :\\b0 \\par"
                                        << "Dr. Dana Fox :\n";
        // The other party's name comes from the number box, here from the line under the address.
        // The blank before \cf0 follows a colon, not a control word, so it is text and shows as ":
        // hi".
        QTest::newRow("remote, address and name") << "remote"
                                                  << "hi" << noName << "198.51.100.4\nDana Fox"
                                                  << "\\b \\cf1 Dana Fox : \\cf0 \\b0 hi\\par"
                                                  << "Dana Fox : hi\n";
        // A trailing line of blanks is passed over and does not replace "Dana" as the name.
        QTest::newRow("remote, name then a blank line") << "remote"
                                                        << "hi" << noName << "198.51.100.4\nDana\n  "
                                                        << "\\b \\cf1 Dana : \\cf0 \\b0 hi\\par"
                                                        << "Dana : hi\n";
        QTest::newRow("remote, empty number box") << "remote"
                                                  << "hi" << noName << ""
                                                  << "\\b \\cf1 Other party : \\cf0 \\b0 hi\\par"
                                                  << "Other party : hi\n";
        // Braces and backslashes in the data are escaped, otherwise they would close the
        // document's group or start a control word. The text x}\y{ is stored as x\}\\y\{ and shows
        // as it was typed.
        QTest::newRow("remote, braces and backslash") << "remote"
                                                      << "x}\\y{" << noName << ""
                                                      << "\\b \\cf1 Other party : \\cf0 \\b0 x\\}\\\\y\\{\\par"
                                                      << "Other party : x}\\y{\n";
        QTest::newRow("remote, a typed control word")
            << "remote"
            << "\\par {\\b0 x}" << noName << ""
            << "\\b \\cf1 Other party : \\cf0 \\b0 \\\\par \\{\\\\b0 x\\}\\par"
            << "Other party : \\par {\\b0 x}\n";
        // A carriage return with its line feed makes one paragraph mark, not two. The blank after
        // \par ends the control word, without it the reader would see \partwo.
        QTest::newRow("remote, two lines") << "remote"
                                           << "one\r\ntwo" << noName << ""
                                           << "\\b \\cf1 Other party : \\cf0 \\b0 one\\par two\\par"
                                           << "Other party : one\ntwo\n";
        // The name is escaped like the data, since it comes from a box a person types in. A number
        // box of a single line gives that line as the name.
        QTest::newRow("remote, a brace in the name") << "remote"
                                                     << "hi" << noName << "Ann}"
                                                     << "\\b \\cf1 Ann\\} : \\cf0 \\b0 hi\\par"
                                                     << "Ann} : hi\n";
        // \cf2 comes before the bold and \cf0 after the text, so the red covers the whole entry
        // and does not run into the next one.
        QTest::newRow("missed") << "dialermissed"
                                << "You missed a call" << noName << ""
                                << "\\cf2 \\b Missed Call : \\b0 You missed a call\\cf0 \\par"
                                << "Missed Call : You missed a call\n";
        QTest::newRow("rejected") << "dialerrejected"
                                  << "Rejected call" << noName << ""
                                  << "\\cf2 \\b Rejected Call : \\b0 Rejected call\\cf0 \\par"
                                  << "Rejected Call : Rejected call\n";
        // Kinds are matched by exact case, so "Local" is not "local". It adds nothing to the
        // history, yet the box is still filled with an empty document and the panel still opens.
        QTest::newRow("another kind") << "Local"
                                      << "hi" << noName << ""
                                      << ""
                                      << "";
    }
    // Every entry goes into the history as the exact rich text, the box holds the whole
    // document and shows its text, and the panel opens.
    void entries()
    {
        QFETCH(QString, kind);
        QFETCH(QString, data);
        QFETCH(QStringList, name);
        QFETCH(QString, numberBox);
        QFETCH(QString, history);
        QFETCH(QString, shown);
        DialerForm *dialer = open();
        // Stored after the form has loaded, so the row passes only if the name is read when the
        // entry is made.
        setName(name[0], name[1], name[2]);
        dialer->NumberToDial->setPlainText(numberBox);
        // A new folder holds no choice for the panel, so it starts closed. Without this check the
        // later one would prove nothing about UpdateChatBox().
        QVERIFY(dialer->ChatFrame->isHidden());
        dialer->UpdateChatBox(kind, data);
        QCOMPARE(dialer->state.ChatHistory, history);
        QCOMPARE(dialer->ResultBox->rtfText(), kHeader + history + u'}');
        // The property must give the same text as the function. A property that does not exist
        // would read as an empty string and fail here.
        QCOMPARE(dialer->ResultBox->property("rtfText").toString(), dialer->ResultBox->rtfText());
        QCOMPARE(dialer->ResultBox->toPlainText(), shown);
        // The form itself is not shown in this test, so isVisible() would be false for the panel.
        // isVisibleTo() asks whether it would show along with its window.
        QVERIFY(dialer->ChatFrame->isVisibleTo(dialer));
        QCOMPARE(showChat(), QStringLiteral("1"));
    }

    // Own names bold in the box's default colour, the other party bold and blue, missed and
    // rejected calls red throughout; Arial 9 point.
    void boxShowsBoldAndColours()
    {
        DialerForm *dialer = open();
        dialer->UpdateChatBox(QStringLiteral("local"), QStringLiteral("mine"));
        dialer->UpdateChatBox(QStringLiteral("remote"), QStringLiteral("theirs"));
        dialer->UpdateChatBox(QStringLiteral("dialermissed"), QStringLiteral("late"));
        const QTextDocument &document = *dialer->ResultBox->document();
        QCOMPARE(document.toPlainText(), QStringLiteral("You :mine\nOther party : theirs\nMissed Call : late\n"));
        struct Expected {
            const char *text;
            bool bold;
            QColor colour; // invalid: the box's own text colour
        };
        // An own entry's name and text carry no colour at all, which is why an invalid colour
        // stands for them. The red of a missed call covers both its bold heading and its plain
        // text.
        const Expected expected[] = { { "You", true, {} }, { "mine", false, {} }, { "Other party", true, Qt::blue },
            { "theirs", false, {} }, { "Missed Call", true, Qt::red }, { "late", false, Qt::red } };
        for (const Expected &part : expected) {
            const QTextCharFormat format = formatAt(document, QLatin1String(part.text));
            QCOMPARE(format.fontWeight() == QFont::Bold, part.bold);
            // Text in the box's own colour must have no foreground brush. A brush set to that same
            // colour would look alike but would stop following the palette.
            if (part.colour.isValid())
                QCOMPARE(format.foreground().color(), part.colour);
            else
                QCOMPARE(format.foreground().style(), Qt::NoBrush);
            QCOMPARE(format.fontFamilies().toStringList(), QStringList { QStringLiteral("arial") });
            QCOMPARE(format.fontPointSize(), 9.0);
        }
        // The newest entry is in view.
        QCOMPARE(dialer->ResultBox->textCursor().position(), document.characterCount() - 1);
    }

    // Passing 10000 characters, the history loses its first entry up to and including its
    // paragraph mark, once per entry; a "\par" typed in that entry is text, not the mark.
    void longHistoryLosesItsFirstEntry()
    {
        DialerForm *dialer = open();
        // The typed \par is stored as \\par, which contains the characters of a real mark from its
        // second backslash on. A plain search for \par would cut the entry there and leave "
        // first" behind.
        dialer->UpdateChatBox(QStringLiteral("local"), QStringLiteral("\\par first"));
        const QString block(990, u'x');
        // The first entry has 27 characters and a block entry 1006 (12 before the text, 990, and 4
        // for the mark). Nine blocks make 9081, where the loop stops, still below the limit so
        // that nothing has been trimmed.
        while (dialer->state.ChatHistory.size() + 1000 <= ChatHistory::kTrimAbove)
            dialer->UpdateChatBox(QStringLiteral("local"), block);
        const QString before = dialer->state.ChatHistory;
        QVERIFY(before.startsWith(QStringLiteral("\\b You :\\b0 \\\\par first\\par\\b You :\\b0 xx")));
        dialer->UpdateChatBox(QStringLiteral("remote"), block);
        const QString firstEntry = QStringLiteral("\\b You :\\b0 \\\\par first\\par");
        const QString ownEntry = ChatHistory::entry(QStringLiteral("local"), block, QStringLiteral("You"), QString());
        const QString remoteEntry
            = ChatHistory::entry(QStringLiteral("remote"), block, QString(), QStringLiteral("Other party"));
        // Guards the premise: 9081 and the 1025 of the remote entry make 10106, just past the
        // limit of 10000.
        QVERIFY(before.size() + remoteEntry.size() > ChatHistory::kTrimAbove);
        // Only the first 27 characters go. The 10079 left are still over the limit, which shows
        // that one entry is dropped per call rather than as many as it would take.
        QCOMPARE(dialer->state.ChatHistory, before.mid(firstEntry.size()) + remoteEntry);

        // One long entry: trimmed once, the history stays above the limit.
        dialer->UpdateChatBox(QStringLiteral("remote"), QString(9000, u'y'));
        // The 9035 characters of this entry raise the history to 19114, and dropping one block of
        // 1006 leaves 18108.
        QVERIFY(dialer->state.ChatHistory.size() > ChatHistory::kTrimAbove);
        QVERIFY(dialer->state.ChatHistory.startsWith(QStringLiteral("\\b You :\\b0 xx")));
        // Another kind still trims.
        const qsizetype size = dialer->state.ChatHistory.size();
        dialer->UpdateChatBox(QStringLiteral("other"), QStringLiteral("ignored"));
        // The unknown kind adds nothing, but its call still drops one block entry from a history
        // above the limit.
        QCOMPARE(dialer->state.ChatHistory.size(), size - ownEntry.size());
        QVERIFY(!dialer->ResultBox->toPlainText().contains(u"ignored"));
    }

    // The button opens the panel to the right of the window and closes it again, in twips;
    // the title buttons keep to the right edge; the choice is stored and taken at the load.
    void chatButtonOpensAndClosesThePanel()
    {
        DialerForm *dialer = open();
        QVERIFY(dialer->ChatButton->isVisibleTo(dialer));
        QCOMPARE(dialer->ChatButton->toolTip(), QStringLiteral("Shows/Hides the text chat window"));
        QVERIFY(twipsAre(dialer->width(), 2415));
        // Taken while the panel is hidden, so its width of 220 pixels is settled before it is
        // first opened.
        const int panelWidth = dialer->ChatFrame->width();
        QVERIFY(twipsAre(panelWidth, 3300));

        dialer->ChatButton->click();
        QVERIFY(dialer->ChatFrame->isVisibleTo(dialer));
        QVERIFY(twipsAre(dialer->ChatFrame->x(), 2415));
        // The open window is the closed width, the panel and a margin of 200 twips: 5915 in all.
        QVERIFY2(twipsAre(dialer->width(), 2415 + 3300 + 200), qPrintable(QString::number(dialer->width() * 15)));
        QCOMPARE(showChat(), QStringLiteral("1"));
        // Inside a lambda a failed check returns from the lambda only. The test is still marked as
        // failed, but its next lines go on running.
        const auto titleButtonsAtTheRight = [dialer] {
            QCOMPARE(dialer->MinButton1->width(), dialer->MinButton1->height());
            QCOMPARE(dialer->MaxButton1->size(), dialer->MinButton1->size());
            // The right one of the two buttons stands 80 twips, about 5 pixels, from the window's
            // edge, and the other 20 twips to its left. Both places follow the current width, so
            // they are checked again after closing.
            QVERIFY(twipsAre(dialer->MaxButton1->x(), dialer->width() * 15 - dialer->MaxButton1->width() * 15 - 80));
            QVERIFY(twipsAre(
                dialer->MinButton1->x(), dialer->MaxButton1->x() * 15 - dialer->MinButton1->width() * 15 - 20));
        };
        titleButtonsAtTheRight();

        dialer->ChatButton->click();
        QVERIFY(dialer->ChatFrame->isHidden());
        QVERIFY(twipsAre(dialer->width(), 2415));
        QCOMPARE(showChat(), QStringLiteral("0"));
        titleButtonsAtTheRight();

        // The click just before stored "0", so this overwrites it to make the next load open the
        // panel.
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showchat"), QStringLiteral("1"));
        // The new form is built before the old one is destroyed. From here on "dialer" points to a
        // destroyed form, so the checks use m_dialer.
        m_dialer = std::make_unique<DialerForm>();
        QVERIFY(m_dialer->ChatFrame->isVisibleTo(m_dialer.get()));
        QVERIFY(twipsAre(m_dialer->width(), 2415 + 3300 + 200));
    }

    // Enter in the input box is swallowed and sends; without a call nothing is sent, shown
    // or cleared. The box takes 1000 characters, typed or pasted.
    void inputBoxSendsOnEnterAndKeepsToItsLimit()
    {
        DialerForm *dialer = open();
        QTest::keyClicks(dialer->TextBoxIn, QStringLiteral("abc"));
        QTest::keyClick(dialer->TextBoxIn, Qt::Key_Return);
        // An Enter that was not swallowed would leave a line break after "abc".
        QCOMPARE(dialer->TextBoxIn->toPlainText(), QStringLiteral("abc"));
        QVERIFY(dialer->state.ChatHistory.isEmpty());
        QVERIFY(dialer->ChatFrame->isHidden());

        dialer->TextBoxIn->setPlainText(QString(999, u'a'));
        // Setting the text leaves the cursor at the start, and the typed characters have to go to
        // the end.
        dialer->TextBoxIn->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialer->TextBoxIn, QStringLiteral("bc"));
        // The "b" is character 1000 and fits, the "c" would be number 1001 and is refused.
        QCOMPARE(dialer->TextBoxIn->toPlainText(), QString(999, u'a') + u'b');
        dialer->TextBoxIn->clear();
        QTest::keyClicks(dialer->TextBoxIn, QStringLiteral("12"));
        QApplication::clipboard()->setText(QString(1500, u'p'));
        dialer->TextBoxIn->moveCursor(QTextCursor::Start);
        dialer->TextBoxIn->paste();
        const QString pasted = dialer->TextBoxIn->toPlainText();
        QCOMPARE(pasted.size(), 1000);
        // Two characters are already there, so 998 of the 1500 pasted ones fit. The paste is cut,
        // not the text that was in the box before it.
        QCOMPARE(pasted.right(4), QStringLiteral("pp12"));
        // The limit also holds for text set by the program: 1200 characters come out as 1000.
        dialer->TextBoxIn->setPlainText(QString(1200, u's'));
        QCOMPARE(dialer->TextBoxIn->toPlainText().size(), ChatInputBox::kMaxLength);
    }

    // On the dialer's own call chat goes out only while connected, two bytes a character;
    // the own entry shows in any case and the input box empties.
    void chatOnTheOwnCall()
    {
        DialerForm *dialer = open();
        const CallPtr call = ownCall();
        QVERIFY(call);
        QTRY_COMPARE(call->state(), int(CS_INPROGRESS));

        dialer->TextBoxIn->setPlainText(QStringLiteral("early"));
        dialer->TransmitButton->click();
        // The click is acted on when the event loop turns, so the entry has to be awaited.
        QTRY_COMPARE(dialer->state.ChatHistory, QStringLiteral("\\b You :\\b0 early\\par"));
        QVERIFY(dialer->TextBoxIn->toPlainText().isEmpty());
        // Checked once the entry shows, so the sending step has had its turn and has left the
        // ringing call alone.
        QVERIFY(SimDriver::log().userUserInfoSent.isEmpty());

        QVERIFY(SimDriver::answerOutgoing(call));
        QTRY_COMPARE(call->state(), int(CS_CONNECTED));
        // The name changes between two entries. The history compared below keeps "You" for the
        // first and uses "Dana" for the second, so stored entries are not rewritten.
        setName(QString(), QStringLiteral("Dana"), QString());
        QTest::keyClicks(dialer->TextBoxIn, QStringLiteral("ok"));
        // Key_Enter is the key on the number pad. The main keyboard's Key_Return is pressed in the
        // input box test.
        QTest::keyClick(dialer->TextBoxIn, Qt::Key_Enter);
        QTRY_COMPARE(SimDriver::log().userUserInfoSent.size(), 1);
        QCOMPARE(SimDriver::log().userUserInfoSent.first(), UserUserInfo::encodeChat(QStringLiteral("ok")));
        // The tags count too: <CHAT>ok</CHAT> has 15 characters, which at two bytes each makes 30.
        QCOMPARE(SimDriver::log().userUserInfoSent.first().size(), 30);
        QCOMPARE(dialer->state.ChatHistory, QStringLiteral("\\b You :\\b0 early\\par\\b Dana :\\b0 ok\\par"));

        // An empty box sends the bare tags and shows an empty entry.
        dialer->TransmitButton->click();
        QTRY_COMPARE(sentTexts(), (QStringList { "<CHAT>ok</CHAT>", "<CHAT></CHAT>" }));
        QVERIFY(dialer->state.ChatHistory.endsWith(QStringLiteral("\\b Dana :\\b0 \\par")));

        // The call gone before the event loop turns: nothing goes out, the entry shows.
        dialer->TextBoxIn->setPlainText(QStringLiteral("late"));
        dialer->TransmitButton->click();
        // Hangs up after the click but before its queued work has run, so the connected state must
        // be looked at when sending and not when clicking.
        dialer->ownCall().hangUp();
        QTRY_VERIFY(dialer->state.ChatHistory.endsWith(QStringLiteral("\\b Dana :\\b0 late\\par")));
        // The count stays at the two messages sent before, "ok" and the empty one.
        QCOMPARE(SimDriver::log().userUserInfoSent.size(), 2);
    }

    // The identity timer acts once: with a call it sends the record from the settings,
    // ringing or not; without one nothing.
    void identityTimerSendsTheRecordOnce()
    {
        DialerForm *dialer = open();
        const std::pair<const char *, const char *> settings[]
            = { { "lastlocalip", "198.51.100.4" }, { "kelmoraid", "dan0042" }, { "kelmorasalutation", "Dr." },
                  { "kelmorafirstname", "Dana" }, { "kelmoralastname", "Fox" } };
        for (const auto &[key, value] : settings)
            Settings::write(QStringLiteral("ipdialer"), QLatin1String(key), QLatin1String(value));
        SimDriver::setLogging(true);
        // The timer is switched on by hand first, so that finding it off after fire() is the
        // handler's doing.
        dialer->TransmitIDTimer->setEnabled(true);
        dialer->TransmitIDTimer->fire();
        QVERIFY(!dialer->TransmitIDTimer->Enabled());
        // Gives a queued send its chance to run. Without it an empty log would prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(SimDriver::log().userUserInfoSent.isEmpty());

        // ownCall() resets the driver, waits out the timer that the dial starts and clears the
        // log, so the one record found below comes from the fire() that follows.
        const CallPtr call = ownCall();
        QVERIFY(call);
        // The call is still ringing, a state in which chat is held back. The identity goes out all
        // the same.
        QTRY_COMPARE(call->state(), int(CS_INPROGRESS));
        dialer->TransmitIDTimer->setEnabled(true);
        dialer->TransmitIDTimer->fire();
        QVERIFY(!dialer->TransmitIDTimer->Enabled());
        QTRY_COMPARE(sentTexts(),
            QStringList { QStringLiteral("<IP>198.51.100.4</IP><ID>dan0042</ID><SALUTATION>Dr.</SALUTATION>"
                                         "<FIRSTNAME>Dana</FIRSTNAME><LASTNAME>Fox</LASTNAME>") });
        // The bytes are compared as well as the text, against the encoder that reads the same
        // settings.
        QCOMPARE(SimDriver::log().userUserInfoSent.first(), UserUserInfo::encodeIdentity());
    }
};

// The class with Q_OBJECT stands in this source file, so its generated code has to be included at
// the end.
QTEST_MAIN(TestDialerChat)
#include "tst_dialer_chat.moc"
