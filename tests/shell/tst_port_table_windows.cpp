// What the windows show of the device table as it is built: the status window gets the
// table, a fax modem makes the dialer's Receive Fax button usable, and a refused modem driver
// shows its notice until the user chooses not to see it again.

#include "../telephony/device_files.h"

#include "core/app_state.h"
#include "dialer/dialer_form.h"
#include "platform/telephony/sim_driver.h"
#include "shell/frm_status.h"
#include "support/fixture.h"
#include "telephony/port_table.h"
#include "telephony_setup/invalid_modem_form.h"
#include "widgets/forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Answers the modem notice window when it opens: records what it showed, ticks the box if asked.
class NoticeAnswerer : public QObject {
public:
    // BuildPortTable() doesn't return while a modal notice is open, so the test can't answer it in
    // sequence. This timer keeps running in the notice's own event loop and looks for the window
    // every 5 ms. The object must therefore exist before the table is built.
    explicit NoticeAnswerer(bool dontShowAgain)
        : m_dontShowAgain(dontShowAgain)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The cast gives null both when no modal window is open and when it is a different
            // one, so other dialogs are left alone.
            auto *notice = qobject_cast<InvalidModemForm *>(QApplication::activeModalWidget());
            if (!notice)
                return;
            // The texts are copied before the click below closes the notice.
            shown.append({ notice->ModemName->text(), notice->DriverVersion->text(), notice->Message->toPlainText() });
            // The box must be set before OK is clicked, as that click ends the notice with the
            // choice made so far.
            notice->DontShowAgain->setChecked(m_dontShowAgain);
            notice->OkButton->click();
        });
        m_timer.start();
    }
    struct Shown {
        QString name, version, message;
    };
    QList<Shown> shown;

private:
    bool m_dontShowAgain;
    QTimer m_timer;
};

} // namespace

// Each test lays out a program folder with device files, builds the port table from it and then
// looks at the windows. The table, the simulated driver and the loaded forms are shared by the
// whole process, so cleanup() has to clear them between rows and tests. The folder goes last.
class TestPortTableWindows : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

private Q_SLOTS:
    void cleanup()
    {
        unloadForm<frmStatus>();
        unloadForm<DialerForm>();
        gPortTable.clear();
        Tel::SimDriver::reset();
        m_folder.reset();
    }

    void theStatusWindowGetsTheTable_data()
    {
        QTest::addColumn<QByteArray>("addresses");
        QTest::addColumn<bool>("serviceFails");
        QTest::addColumn<bool>("statusLoaded");
        QTest::newRow("a board") << address("Board 1", "d41mt.tsp") << false << true;
        QTest::newRow("no addresses") << QByteArray("; no addresses\n") << false << true;
        // An empty address list still loads the status window, as the row above shows; only the
        // failing service leaves it unloaded.
        QTest::newRow("no service") << QByteArray("; no addresses\n") << true << false;
    }
    void theStatusWindowGetsTheTable()
    {
        QFETCH(QByteArray, addresses);
        QFETCH(bool, serviceFails);
        QFETCH(bool, statusLoaded);
        m_folder = folderWithDevices(2, addresses);
        // Has to come before the build, which is when the service is initialized.
        Tel::SimDriver::setInitializeFails(serviceFails);
        BuildPortTable();
        // loadedForm() only looks for an existing window, whereas form() also creates one. Using
        // form() here would make the check meaningless.
        QCOMPARE(loadedForm<frmStatus>() != nullptr, statusLoaded);
        QVERIFY(!loadedForm<DialerForm>());
    }

    void aFaxModemMakesTheDialersReceiveFaxButtonUsable()
    {
        m_folder = folderWithDevices(5, address("Data Modem", "unimdm.tsp", 1, "0"));
        QCOMPARE(gDialerWindowEnabled, kTrue);
        // form() creates the dialer here. Its button is switched off first, so finding it enabled
        // later can only be due to the build.
        form<DialerForm>()->ReceiveFaxButton->setEnabled(false);
        BuildPortTable();
        QCOMPARE(gPortTable[2].HasFax, kTrue);
        QVERIFY(form<DialerForm>()->ReceiveFaxButton->isEnabled());
    }

    void refusedModemDriverShowsItsNoticeUntilSkipped()
    {
        m_folder = folderWithDevices(4, address("Falcon Voice 56", "unimdm.tsp"), kFalconModem);
        // The list must be in the folder before the build that is to refuse the driver.
        m_folder->writeFile(QStringLiteral("modems.not"), kFalconList);
        NoticeAnswerer answerer(true);
        BuildPortTable();
        // The refusal is recorded in the table itself, apart from the notice, so it remains when
        // the notice is skipped.
        QCOMPARE(gPortTable[2].Comment, QStringLiteral("Driver not supported. Install updated driver."));
        QCOMPARE(answerer.shown.size(), 1);
        QCOMPARE(answerer.shown[0].name, QStringLiteral("Falcon Voice 56"));
        QCOMPARE(answerer.shown[0].version, QStringLiteral("1.1"));
        QCOMPARE(answerer.shown[0].message,
            QStringLiteral("\nThe driver of  'Falcon Voice 56' does not work.\nPlease update it."));

        BuildPortTable(); // skipped notice: refused all the same, nothing shown
        // The answerer is still polling, so a second notice would have been closed and counted,
        // giving 2.
        QCOMPARE(answerer.shown.size(), 1);
    }
};

QTEST_MAIN(TestPortTableWindows)
#include "tst_port_table_windows.moc"
