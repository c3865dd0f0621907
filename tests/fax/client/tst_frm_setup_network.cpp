/*
 * Checks that the network setup window validates the typed port and stores it on OK alone. The
 * window reads the stored port while it is constructed, so a test writes the setting first, then
 * types into the box and calls the button handler. The result is judged by the messages, by
 * whether the window is still open, and by the setting.
 */
#include "core/settings.h"
#include "fax/client/frm_setup_network.h"
#include "support/fixture.h"
#include "widgets/message_box.h"

#include <QLineEdit>
#include <QTest>

class TestFrmSetupNetwork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void okChecksAndStoresThePort_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("stored");
        const QString range = QStringLiteral("The port number must be a value between 1 and 65535");
        const QString restart = QStringLiteral("You need to restart the program for the changes to take effect");
        QTest::newRow("letters") << "abc"
                                 << "The port number must be numerical" << true << "6400";
        // 0 and 65536 are the nearest values outside the allowed 1 to 65535.
        QTest::newRow("zero") << "0" << range << true << "6400";
        QTest::newRow("one too high") << "65536" << range << true << "6400";
        // An unchanged port closes the window without the restart notice, as nothing has to take
        // effect.
        QTest::newRow("the stored port") << "6400" << QString() << false << "6400";
        QTest::newRow("a new port") << "6311" << restart << false << "6311";
    }
    void okChecksAndStoresThePort()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, staysOpen);
        QFETCH(QString, stored);
        ProgramFolderFixture fixture(9);
        Settings::write(QStringLiteral("networksetup"), QStringLiteral("listensock"), QStringLiteral("6400"));
        frmSetupNetwork window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Network Setup"));
        QCOMPARE(window.PortBox->text(), QStringLiteral("6400"));
        window.show();
        window.PortBox->setText(typed);
        window.CmdOk_Click();
        QCOMPARE(Msg::Hook::shownTexts(), message.isEmpty() ? QStringList() : QStringList { message });
        QCOMPARE(window.isVisible(), staysOpen);
        QCOMPARE(Settings::read(QStringLiteral("networksetup"), QStringLiteral("listensock"), QString()), stored);
    }

    void cancelStoresNothing()
    {
        ProgramFolderFixture fixture(9);
        frmSetupNetwork window;
        // With nothing stored the box offers 6310.
        QCOMPARE(window.PortBox->text(), QStringLiteral("6310"));
        window.show();
        window.PortBox->setText(QStringLiteral("7000"));
        window.cmdCancel_Click();
        QVERIFY(!window.isVisible());
        // Reading with "none" as the fallback shows that the key is still absent: neither the
        // typed 7000 nor the offered 6310 was written.
        QCOMPARE(Settings::read(QStringLiteral("networksetup"), QStringLiteral("listensock"), QStringLiteral("none")),
            QStringLiteral("none"));
    }
};

QTEST_MAIN(TestFrmSetupNetwork)
#include "tst_frm_setup_network.moc"
