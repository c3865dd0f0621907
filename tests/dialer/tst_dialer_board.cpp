// The dialer hears the program board: what the message counts and the fax lines tell reaches
// the dialer that is loaded, the board keeps what the lines ask of it while it is, and a fact
// loads a dialer only through the loader the program gives.

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/schema.h"
#include "dialer/dialer_board.h"
#include "dialer/dialer_form.h"
#include "messages/message_counts.h"
#include "support/fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

class TestDialerBoard : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DialerForm> m_dialer;

    void openFolder(int edition)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        createMissingDatabases();
    }

private Q_SLOTS:
    void cleanup()
    {
        setDialerLoader({});
        m_dialer.reset();
        m_folder.reset();
    }

    // The answer-phone edition shows the counts in the dialer's caption and its mail button.
    void theMessageCountsReachTheLoadedDialer()
    {
        openFolder(11);
        m_dialer = std::make_unique<DialerForm>();
        gNewVoiceMessages = 2;
        gNewFaxMessages = 1;
        UpdateMessageIndicator();
        QCOMPARE(m_dialer->windowTitle(), QStringLiteral("2 Voice, 1 Fax"));
        QCOMPARE(m_dialer->MailButton->property("imageKey").toString(), QStringLiteral("mail"));
        gNewVoiceMessages = gNewFaxMessages = 0;
        UpdateMessageIndicator();
        QCOMPARE(m_dialer->MailButton->property("imageKey").toString(), QStringLiteral("nomail"));
    }

    // While it is loaded the board has the dialer's video boxes at their size; once it is
    // gone a line finds no dialer and no box.
    void theBoardKeepsTheDialersStateWhileItIsLoaded()
    {
        openFolder(6);
        QVERIFY(!board().dialerLoaded());
        m_dialer = std::make_unique<DialerForm>();
        m_dialer->OtherPartyBox->resize(176, 144);
        QVERIFY(board().dialerLoaded());
        QVERIFY(!board().dialerHasOwnCall());
        QCOMPARE(board().otherPartyBox().box, m_dialer->OtherPartyBox);
        QCOMPARE(board().otherPartyBox().size, QSize(176, 144));
        QCOMPARE(board().previewBox().box, m_dialer->PreviewBox);
        m_dialer.reset();
        QVERIFY(!board().dialerLoaded());
        QCOMPARE(board().otherPartyBox().box, nullptr);
        QCOMPARE(board().previewBox().box, nullptr);
    }

    // Without a dialer a fact is dropped unless the program gave a loader; a fact only a
    // loaded dialer shows (a line allowing faxes to be received) loads none even then.
    void aFactLoadsADialerOnlyThroughTheLoader()
    {
        openFolder(11);
        int loads = 0;
        emit board().faxEnded();
        setDialerLoader([this, &loads] {
            ++loads;
            m_dialer = std::make_unique<DialerForm>();
            return m_dialer.get();
        });
        emit board().receiveFaxAllowed(true);
        QCOMPARE(loads, 0);
        emit board().dialStatusChanged(QStringLiteral("Rec. fax, page 2"));
        QCOMPARE(loads, 1);
        QVERIFY(m_dialer);
        QCOMPARE(m_dialer->DialStatus->text(), QStringLiteral("Rec. fax, page 2"));
        emit board().dialStatusChanged(QStringLiteral("Rec. fax, page 3"));
        QCOMPARE(loads, 1);
        QCOMPARE(m_dialer->DialStatus->text(), QStringLiteral("Rec. fax, page 3"));
    }
};

QTEST_MAIN(TestDialerBoard)
#include "tst_dialer_board.moc"
