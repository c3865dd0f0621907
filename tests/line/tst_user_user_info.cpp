// The user-user information of IP calls: chat lines on the wire and what a received text
// gives the line window.

#include "line/user_user_info.h"

#include <QTest>

using UserUserInfo::Identity;

class TestUserUserInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wireCarriesOneCodePageByteAndAZeroPerCharacter()
    {
        QCOMPARE(UserUserInfo::encodeChat(QStringLiteral("hi")),
            QByteArray("<\0C\0H\0A\0T\0>\0h\0i\0<\0/\0C\0H\0A\0T\0>\0", 30));
        // A code-page character travels as its byte and arrives as that number; one outside
        // the code page goes as "?".
        const QByteArray euro = UserUserInfo::encodeChat(QStringLiteral("\u20ac\u0416"));
        QCOMPARE(euro.mid(12, 4), QByteArray("\x80\0?\0", 4));
        QCOMPARE(UserUserInfo::decode(euro.mid(12, 4)), QStringLiteral("\u0080?"));
        // An odd last byte is dropped.
        QCOMPARE(UserUserInfo::decode(QByteArray("a\0b", 3)), QStringLiteral("a"));
        QCOMPARE(UserUserInfo::decode(QByteArray()), QString());
    }

    void receivedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("identity");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("directoryId");
        QTest::addColumn<QString>("chat"); // null: no chat line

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
        QTest::newRow("address without ID") << "<IP>1.2.3.4</IP>" << false << "old ip"
                                            << "old name"
                                            << "old id" << QString();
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
        const Identity now = identity ? received.identity : previous;
        QCOMPARE(now, (Identity { address, name, directoryId }));
        QCOMPARE(received.hasChat, !chat.isNull());
        QCOMPARE(received.chat, chat.isNull() ? QString() : chat);
    }
};

QTEST_MAIN(TestUserUserInfo)
#include "tst_user_user_info.moc"
