// The main window's Phone Book menu entry and toolbar button open the phone book window for
// browsing: without its Ok button, modally, a fresh window each time. Setup > Phone Book
// opens the phone book setup, in the editions with a phone book.

#include "core/app_state.h"
#include "phonebook/windows/book_setup_form.h"
#include "phonebook/windows/phonebook_form.h"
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

    void setupOpensThePhoneBookSetupWhereThereIsAPhoneBook()
    {
        int withoutBook = 0;
        for (int edition = 1; edition <= 11 && !withoutBook; ++edition) {
            if (editionRecord(edition)->PhoneBookEnabled != kTrue)
                withoutBook = edition;
        }
        {
            ProgramFolderFixture folder(2);
            MainForm *main = loadMainWindow();
            QVERIFY(main->mSetupPhoneBook->isVisible());
            QString title;
            BookSetupForm::setTestDriver([&title](BookSetupForm &setup) {
                title = setup.windowTitle();
                setup.pressCancel();
            });
            main->mSetupPhoneBook->trigger();
            QCOMPARE(title, QStringLiteral("Phonebook Setup Form"));
            unloadMainWindows();
        }
        if (!withoutBook)
            QSKIP("Every edition has a phone book");
        ProgramFolderFixture folder(withoutBook);
        QVERIFY(!loadMainWindow()->mSetupPhoneBook->isVisible());
    }
};

QTEST_MAIN(TestPhoneBookMenu)
#include "tst_phone_book_menu.moc"
