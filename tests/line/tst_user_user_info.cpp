// The user-user information of IP calls: chat lines on the wire and what a received text
// gives the line window.

#include "core/settings.h"
#include "support/fixture.h"
#include "telephony/user_user_info.h"

#include <QTest>

using UserUserInfo::Identity;

// Checks the codec that turns chat lines and the caller's identity into wire bytes, and the reader
// that cuts them out of a received text again. Encoding tests compare literal bytes, then decode
// them. Reading tests hand over a previous identity with each text, so that a row can tell a value
// that was replaced from one that was kept.
class TestUserUserInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wireCarriesOneCodePageByteAndAZeroPerCharacter()
    {
        // Fifteen characters, the tags included, give 30 bytes. The length is passed explicitly
        // because the literal holds zero bytes, at which a plain C string would end.
        QCOMPARE(UserUserInfo::encodeChat(QStringLiteral("hi")),
            QByteArray("<\0C\0H\0A\0T\0>\0h\0i\0<\0/\0C\0H\0A\0T\0>\0", 30));
        // A code-page character travels as its byte and arrives as that number; one outside
        // the code page goes as "?".
        const QByteArray euro = UserUserInfo::encodeChat(QStringLiteral("\u20ac\u0416"));
        // The opening tag takes six characters of two bytes, so the text itself begins at byte 12.
        QCOMPARE(euro.mid(12, 4), QByteArray("\x80\0?\0", 4));
        // Decoding does not undo the code page: the euro sign went out as byte 0x80 and comes back
        // as U+0080.
        QCOMPARE(UserUserInfo::decode(euro.mid(12, 4)), QStringLiteral("\u0080?"));
        // An odd last byte is dropped.
        QCOMPARE(UserUserInfo::decode(QByteArray("a\0b", 3)), QStringLiteral("a"));
        // QString compares null and empty as equal, so this asks only for an empty result.
        QCOMPARE(UserUserInfo::decode(QByteArray()), QString());
    }

    // The identity record comes from the settings unescaped, on the wire as the chat; an
    // empty box sends the bare tags.
    void identityRecordFromTheSettings()
    {
        ProgramFolderFixture folder(7);
        // Nothing has been written to the settings yet, and all five tag pairs are still there.
        QCOMPARE(UserUserInfo::identityRecord(),
            QStringLiteral("<IP></IP><ID></ID><SALUTATION></SALUTATION><FIRSTNAME></FIRSTNAME><LASTNAME></LASTNAME>"));
        const std::pair<const char *, const char *> settings[]
            = { { "lastlocalip", "198.51.100.4" }, { "kelmoraid", "dan0042" }, { "kelmorasalutation", "Dr." },
                  { "kelmorafirstname", "Dana" }, { "kelmoralastname", "Fox" } };
        for (const auto &[key, value] : settings)
            Settings::write(QStringLiteral("ipdialer"), QLatin1String(key), QLatin1String(value));
        const QString record = QStringLiteral("<IP>198.51.100.4</IP><ID>dan0042</ID><SALUTATION>Dr.</SALUTATION>"
                                              "<FIRSTNAME>Dana</FIRSTNAME><LASTNAME>Fox</LASTNAME>");
        QCOMPARE(UserUserInfo::identityRecord(), record);
        const QByteArray wire = UserUserInfo::encodeIdentity();
        // The record is plain ASCII, so two bytes per character holds exactly and the decoded text
        // equals the record.
        QCOMPARE(wire.size(), record.size() * 2);
        QCOMPARE(UserUserInfo::decode(wire), record);
        // Starts at 1 and steps by 2 to look at the second byte of each pair.
        for (qsizetype i = 1; i < wire.size(); i += 2)
            QCOMPARE(wire[i], '\0');

        // The value has outer spaces, a tag of its own and a letter outside the code page: the
        // first two must pass unchanged, the letter becomes "?".
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("kelmorafirstname"), QStringLiteral(" <b>\u0416 "));
        QVERIFY(UserUserInfo::decode(UserUserInfo::encodeIdentity()).contains(u"<FIRSTNAME> <b>? </FIRSTNAME>"));
        QCOMPARE(UserUserInfo::encodeChat(QString()), QByteArray("<\0C\0H\0A\0T\0>\0<\0/\0C\0H\0A\0T\0>\0", 26));
    }

    void receivedTexts_data()
    {
        QTest::addColumn<QString>("text");
        // The expected hasIdentity. Where it is false, the next three columns hold the old values.
        QTest::addColumn<bool>("identity");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("directoryId");
        QTest::addColumn<QString>("chat"); // null: no chat line

        // The spaces around address and ID are expected to be trimmed; those around a chat text,
        // two rows down, are kept.
        const QString record = QStringLiteral("<IP> 10.0.0.7 </IP><ID> abc </ID><SALUTATION>Mr</SALUTATION>"
                                              "<FIRSTNAME>Ann</FIRSTNAME><LASTNAME>Lee</LASTNAME>");
        QTest::newRow("identity") << record << true << "10.0.0.7"
                                  << "<SALUTATION>Mr</SALUTATION><FIRSTNAME>Ann</FIRSTNAME><LASTNAME>Lee</LASTNAME>"
                                  << "abc" << QString();
        QTest::newRow("identity and chat") << record + QStringLiteral("<CHAT> hey </CHAT>") << true << "10.0.0.7"
                                           << "<SALUTATION>Mr</SALUTATION><FIRSTNAME>Ann</FIRSTNAME><LASTNAME>Lee</"
                                              "LASTNAME>"
                                           << "abc"
                                           << " hey ";
        QTest::newRow("chat only") << "<CHAT>hello</CHAT>" << false << "old ip"
                                   << "old name"
                                   << "old id"
                                   << "hello";
        // An address alone does not make an identity; the ID tags do, as the next row shows.
        QTest::newRow("address without ID") << "<IP>1.2.3.4</IP>" << false << "old ip"
                                            << "old name"
                                            << "old id" << QString();
        // Parts missing from an identity become empty instead of keeping their old values.
        QTest::newRow("no address, no name") << "<ID>7</ID>" << true << ""
                                             << ""
                                             << "7" << QString();
        QTest::newRow("lower-case chat tag") << "<chat>hello</CHAT>" << false << "old ip"
                                             << "old name"
                                             << "old id" << QString();
        // Found without regard to case once the exact tags are present.
        QTest::newRow("cut without case") << "<id>9</id><ID>8</ID>" << true << ""
                                          << ""
                                          << "9" << QString();
        // All the tags are present, so it counts as an identity, but no closing tag follows its
        // opening one and there is nothing to cut.
        QTest::newRow("closing tags first keep the old values")
            << "</ID></IP></LASTNAME><IP><ID><SALUTATION>" << true << "old ip"
            << "old name"
            << "old id" << QString();
    }
    void receivedTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, identity);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, directoryId);
        QFETCH(QString, chat);
        const Identity previous { QStringLiteral("old ip"), QStringLiteral("old name"), QStringLiteral("old id") };
        const UserUserInfo::Received received = UserUserInfo::read(text, previous);
        QCOMPARE(received.hasIdentity, identity);
        // Without an identity the reader's own identity field is not examined; the previous one
        // stands in for it.
        const Identity now = identity ? received.identity : previous;
        QCOMPARE(now, (Identity { address, name, directoryId }));
        // Null and empty differ here, although the comparison in the next line treats them alike.
        QCOMPARE(received.hasChat, !chat.isNull());
        QCOMPARE(received.chat, chat.isNull() ? QString() : chat);
    }
};

QTEST_MAIN(TestUserUserInfo)
#include "tst_user_user_info.moc"
