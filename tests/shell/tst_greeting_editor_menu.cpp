// The main window's Editor > Open Editor and its toolbar button open the free greeting
// editor: New and Open enabled, modal, unloaded afterwards with the arrow pointer back.

#include "core/app_state.h"
#include "messages/windows/recorder_interface_form.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "widgets/voice_file_form.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

class TestGreetingEditorMenu : public QObject {
    Q_OBJECT
private slots:
    // The globals are shared by the whole process, so each test starts from their defaults.
    void init() { resetAllGlobals(); }
    void cleanup() { unloadMainWindows(); }

    void openEditorGivesTheFreeEditor()
    {
        ProgramFolderFixture folder(2);
        // New is expected to place its file in uservox below the program folder, so that folder is
        // made first.
        QDir().mkpath(folder.path(QStringLiteral("uservox")));
        MainForm *main = loadMainWindow();
        QVERIFY(main);
        QVERIFY(main->mOpenEditor->isVisible());

        struct Seen {
            QString caption;
            bool modal = false;
            bool newAndOpen = false;
            QString fileAfterNew;
            QString captionAfterNew;
        };
        QList<Seen> seen;
        // A QPointer turns null when its editor is destroyed, which shows the unloading without
        // keeping the editor alive.
        QList<QPointer<recorderinterfaceform>> editors;
        // Answers the chooser that New opens. The bare name "hello" must come back as
        // uservox/hello.wav, with folder and extension added.
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) {
            chooser.typeName(QStringLiteral("hello"));
            chooser.pressOk();
        });
        // Runs once for each editor opened. Caption and buttons are read before New, which gives
        // the editor a file and changes its caption; Exit then ends the modal editor so that the
        // trigger below returns.
        recorderinterfaceform::setTestDriver([&](recorderinterfaceform &editor) {
            Seen now;
            now.caption = editor.windowTitle();
            now.modal = editor.isModal();
            now.newAndOpen = editor.menufilenew->isEnabled() && editor.toolbarButton(QStringLiteral("open"))->isEnabled();
            editor.menufilenew->trigger();
            now.fileAfterNew = editor.Filename;
            now.captionAfterNew = editor.windowTitle();
            seen << now;
            editors << &editor;
            editor.menufileexit->trigger();
        });
        main->mOpenEditor->trigger();
        main->toolbarButton(QStringLiteral("buttoneditor"))->trigger();

        // One entry from the menu, one from the toolbar button; both have to give the same editor.
        QCOMPARE(seen.size(), 2);
        for (const Seen &each : std::as_const(seen)) {
            QCOMPARE(each.caption, QStringLiteral("Greeting Editor"));
            QVERIFY(each.modal);
            QVERIFY(each.newAndOpen);
            QCOMPARE(each.fileAfterNew, gProgramDir + QStringLiteral("uservox/hello.wav"));
            QCOMPARE(each.captionAfterNew, QStringLiteral("Greeting Editor - hello.wav"));
        }
        // Unloaded, and the hourglass of the unload is gone again.
        QTRY_VERIFY(!editors.at(0) && !editors.at(1));
        // Tested only after both editors are gone, because the unload itself sets the hourglass.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(TestGreetingEditorMenu)
#include "tst_greeting_editor_menu.moc"
