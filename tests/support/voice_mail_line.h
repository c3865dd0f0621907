#pragma once
// Voice mail by telephone on a line without a window: a program folder with its databases,
// mailboxes and message files, and a line session holding the answering script (with the
// variables the voice-mail actions name) bound to a fake line. A test puts a call on one
// action and drives the engine's voice-mail steps, then reads the states, prompts, files
// and rows they produced.

#include "support/fake_line_media.h"
#include "support/fixture.h"
#include "support/session_watch.h"
#include "support/sim_program.h"

#include "core/database.h"
#include "core/schema.h"
#include "engine/call_engine.h"
#include "line/call_state.h"
#include "line/line_state.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "session/line_session.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

// One program folder with its databases, for one or more lines.
struct VoiceMailSite {
    // The install's databases (with its mailbox 100) and folders.
    VoiceMailSite()
    {
        createMissingDatabases();
        QDir().mkpath(path(QStringLiteral("temp")));
    }
    ~VoiceMailSite() { Db::close(QStringLiteral("test rows")); }

    QSqlDatabase db() { return Db::open(QStringLiteral("test rows"), Db::voicePath()); }
    void addMailbox(const QString &number, const QVariant &leave, const QVariant &retrieve, const QVariant &notify = {})
    {
        QVERIFY(Db::exec(db(),
            QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, retrievemessage_enabled, "
                           "msgwaiting) VALUES (?, '1234', ?, ?, ?)"),
            { number, leave, retrieve, notify }));
    }
    // Each row's fields joined by "|".
    QStringList rows(const QString &sql)
    {
        QSqlQuery query = Db::select(db(), sql);
        QStringList found;
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < query.record().count(); ++i)
                fields << query.value(i).toString();
            found << fields.join(u'|');
        }
        return found;
    }
    QString path(const QString &relative) const { return folder.path(relative); }
    void write(const QString &relative, const QByteArray &bytes = {}) const { folder.writeFile(relative, bytes); }
    QStringList files(const QString &relative) const { return QDir(path(relative)).entryList(QDir::Files, QDir::Name); }
    // A message on disk: wave, ".txt" and marker.
    void writeMessage(const QString &box, const QString &stem, const QString &marker)
    {
        write(box + u'/' + stem + QStringLiteral(".wav"), SimLines::waveFile(QByteArray(8, char(0x80))));
        write(box + u'/' + stem + QStringLiteral(".txt"));
        write(box + u'/' + stem + u'.' + marker);
    }

    ProgramFolderFixture folder { 2 };
};

// A line session with the answering script, bound to a fake line and waiting for a call.
struct VoiceMailLine {
    explicit VoiceMailLine(const QString &tag, const QString &provider = QStringLiteral("d41mt.tsp"))
    {
        session.setTag(tag);
        DefaultScripts::fillAnsweringScript(script());
        script().replaceVariables({ { QStringLiteral("CallerID"), {}, 0 }, { QStringLiteral("CallerName"), {}, 0 },
            { QStringLiteral("CallerCompany"), {}, 0 }, { QStringLiteral("CalledID"), {}, 0 },
            { QStringLiteral("LastMessage"), {}, 0 }, { QStringLiteral("Box"), {}, 0 },
            { QStringLiteral("Name"), {}, 0 } });
        script().LineDevice.ProviderFile = provider;
        script().LineDevice.PortIndex = 1;
        fake = std::make_unique<FakeLineMedia>(engine(), state(), session.timers().DigitPauze);
        engine().setMedia(fake.get());
        engine().SetStatus(StateWaitingForCall);
    }

    ScriptModel &script() { return session.script(); }
    LineState &state() { return session.state(); }
    CallEngine &engine() { return session.engine(); }
    qint32 status() { return engine().GetStatus(); }
    // The status panel, as the line's window shows it.
    QString panel() const { return watch.status(); }
    int add(qint16 type, int anchor) { return ActionBuilders::buildAction(script(), type, anchor, QString()); }
    QString keyOf(int index) { return script().Actions[index].Key; }
    QString &param(int index, int slot) { return script().Actions[index].Param[slot]; }
    // A Leave Message under the root for a fixed mailbox.
    int leaveMessageFor(const QString &mailbox)
    {
        const int message = add(ActionLeaveMessage, 1);
        param(message, 3) = QStringLiteral("fixed");
        param(message, 4) = mailbox;
        return message;
    }
    // The first action under the action's first result branch.
    QString firstBranchStart(int index)
    {
        return script().Tree.firstChildOf(script().Tree.childrenOf(keyOf(index)).value(0));
    }
    void callAt(int index, qint32 callState)
    {
        fake->offerCall();
        state().CurrentNodeKey = keyOf(index);
        engine().SetStatus(callState);
    }
    // A Record Greeting under the root, with a call standing on it in the state.
    int recordGreetingCall(const QString &type, const QString &name, qint32 callState)
    {
        const int record = add(ActionRecordGreeting, 1);
        param(record, 1) = type;
        param(record, 2) = name;
        callAt(record, callState);
        return record;
    }
    bool hungUp() { return state().CurrentNodeKey == QStringLiteral("ID 2"); }
    QString lastCall() const { return fake->calls.value(fake->calls.size() - 1); }

    LineSession session;
    SessionWatch watch { session };
    std::unique_ptr<FakeLineMedia> fake;
};
