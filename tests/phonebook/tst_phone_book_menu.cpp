// The main window's Phone Book menu entry and toolbar button open the phone book window for
// browsing: without its Ok button, modally, a fresh window each time.

#include "core/app_state.h"
#include "phonebook/phonebook_form.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

class TestPhoneBookMenu : public QObject {
    Q_OBJECT
private slots:
    void init() { resetAllGlobals(); }
    void cleanup() { unloadMainWindows(); }

    void theMenuAndTheToolbarOpenThePhoneBook()
    {
        ProgramFolderFixture folder(2);
        MainForm *main = loadMainWindow();
        QVERIFY(main);
        QVERIFY(gPhoneBookEnabled);
        QList<bool> okShown;
        PhonebookForm::setTestDriver([&okShown](PhonebookForm &window) {
            okShown << !window.OkButton->isHidden();
            QVERIFY(window.isModal());
            window.pressClose();
        });
        main->mopenphonebook->trigger();
        main->toolbarButton(QStringLiteral("phonebook"))->trigger();
        QCOMPARE(okShown, (QList<bool> { false, false }));
    }
};

QTEST_MAIN(TestPhoneBookMenu)
#include "tst_phone_book_menu.moc"
