// What a SIP line makes of what it hears of its registration: each REGISTER sent, grant,
// refusal, silence, lapse and un-REGISTER moves the line, and the program is told of every
// attempt, grant and failure, so that its status and its retry timer follow the registrar.

#include "platform/telephony/sip/sip_account.h"
#include "platform/telephony/sip/sip_agent.h"
#include "platform/telephony/sip/sip_loop.h"

#include <QTest>

using namespace Tel;
using State = SipAccount::State;
using Kind = SipEvent::Kind;

namespace {

// The loop as far as an account reaches it: what it tells the program is kept.
class TellingLoop final : public SipLoop {
public:
    bool push(std::function<void()>) override { return false; }
    void post(const SipEvent &event) override { told.append(event); }
    void trace(int, const QString &) override { }
    SipDialog *dialogOf(int) override { return nullptr; }
    const SipDialog *dialogOf(const SipAccount &, const struct sip_msg *) const override { return nullptr; }
    void keep(std::unique_ptr<SipDialog>) override { }
    void forget(int) override { }

    QList<SipEvent> told;
};

enum class Heard { Sent, NotSent, Granted, Refused, TakingBack, TakenBack };

struct Step {
    Heard heard;
    QString why; // of a refusal
    State state; // the line's afterwards
    std::optional<Kind> told; // what the program hears of it
    QString text; // the told event's
};

constexpr int kAddress = 3;
const QString kRegistrar = QStringLiteral("pbx.example:5070");
const QString kGranted = QStringLiteral("registered at pbx.example:5070");
const QString kLapsed = QStringLiteral("the registration ran out unrefreshed");

SipLineConfig accountLine()
{
    SipLineConfig config;
    config.address = kAddress;
    config.name = QStringLiteral("office");
    config.registrar = kRegistrar;
    config.user = QStringLiteral("201");
    return config;
}

void hear(SipAccount &account, const Step &step)
{
    switch (step.heard) {
    case Heard::Sent:
        account.registering();
        break;
    case Heard::NotSent:
        account.notSent(ENETUNREACH);
        break;
    case Heard::Granted:
        account.answered(true, QString());
        break;
    case Heard::Refused:
        account.answered(false, step.why);
        break;
    case Heard::TakingBack:
        account.takingBack();
        break;
    case Heard::TakenBack:
        account.takenBack();
        break;
    }
}

const Step kSent { Heard::Sent, {}, State::Registering, Kind::Registering, {} };
const Step kGrant { Heard::Granted, {}, State::Registered, Kind::Registered, kGranted };

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestSipAccountMoves : public QObject {
    Q_OBJECT

private slots:
    void movesWithWhatItHears_data()
    {
        const QString noAnswer = QStringLiteral("no answer");
        const QString forbidden = QStringLiteral("403 Forbidden");
        const QString notSent = QStringLiteral("REGISTER not sent: ") + QString::fromLocal8Bit(strerror(ENETUNREACH));
        QTest::addColumn<QList<Step>>("steps");
        QTest::newRow("granted") << QList<Step> { kSent, kGrant };
        QTest::newRow("refused") << QList<Step> { kSent,
            { Heard::Refused, forbidden, State::Failed, Kind::RegistrationFailed, forbidden } };
        // Each refresh's grant is told as the first one was.
        QTest::newRow("refreshed") << QList<Step> { kSent, kGrant, kSent, kGrant };
        QTest::newRow("refresh refused") << QList<Step> { kSent, kGrant, kSent,
            { Heard::Refused, forbidden, State::Failed, Kind::RegistrationFailed, forbidden } };
        // The refresh's answer may still come after the grant ran out.
        QTest::newRow("lapsed, then the refresh answered") << QList<Step> { kSent, kGrant,
            { Heard::Refused, kLapsed, State::Failed, Kind::RegistrationFailed, kLapsed }, kGrant };
        // The program's timer asks again after a failure.
        QTest::newRow("unanswered, then retried") << QList<Step> { kSent,
            { Heard::Refused, noAnswer, State::Failed, Kind::RegistrationFailed, noAnswer }, kSent, kGrant };
        QTest::newRow("not sent, then retried")
            << QList<Step> { { Heard::NotSent, {}, State::Failed, Kind::RegistrationFailed, notSent }, kSent, kGrant };
        // The end tells the program nothing: the loop waits for the registrar's answer.
        QTest::newRow("taken back at the end")
            << QList<Step> { kSent, kGrant, { Heard::TakingBack, {}, State::Unregistering, std::nullopt, {} },
                   { Heard::TakenBack, {}, State::Unregistered, std::nullopt, {} } };
    }

    void movesWithWhatItHears()
    {
        QFETCH(QList<Step>, steps);
        TellingLoop loop;
        SipAccount account(loop, accountLine());
        QCOMPARE(account.state, State::Idle);
        for (int i = 0; i < steps.size(); ++i) {
            const Step &step = steps[i];
            loop.told.clear();
            hear(account, step);
            const QByteArray where = "step " + QByteArray::number(i + 1);
            QVERIFY2(account.state == step.state, where);
            QVERIFY2(loop.told.size() == (step.told ? 1 : 0), where);
            if (!step.told)
                continue;
            const SipEvent &event = loop.told.first();
            QVERIFY2(event.kind == *step.told, where);
            QCOMPARE(event.address, kAddress);
            QCOMPARE(event.text, step.text);
        }
    }

    // Without a registrar nothing is sent or taken back, and the program hears nothing.
    void lineWithoutAccountStaysIdle()
    {
        TellingLoop loop;
        SipLineConfig config = accountLine();
        config.registrar.clear();
        SipAccount account(loop, config);
        account.registerLine();
        QVERIFY(!account.unregister([] { QFAIL("nothing was taken back"); }));
        QCOMPARE(account.state, State::Idle);
        QVERIFY(loop.told.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSipAccountMoves)
#include "tst_sip_account_moves.moc"
