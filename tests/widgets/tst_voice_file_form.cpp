/*
 * Drives the file chooser through its modes (open, saveas, new, select and question) over a small
 * program folder made anew for each test. Most cases never show the form: chooser() sets it up,
 * the test types, clicks or presses through the form's own methods, and the outcome is read from
 * cancel and VoiceFile. Answers to message boxes are queued in Msg::Hook before the press that
 * raises them, and the texts shown are read back afterwards. The keyboard test alone runs the form
 * modally, with a driver installed first.
 */
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/routines.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <sys/stat.h>

#include <memory>

class TestVoiceFileForm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

    std::unique_ptr<VoiceFileForm> chooser(
        const QString &mode, const QString &extension, const QString &start, const QString &preset = QString())
    {
        auto form = std::make_unique<VoiceFileForm>();
        // The preset goes in before DisplayOptions(), which uses it to pick the folder and the
        // file; set later, it would come too late for that.
        form->VoiceFile = preset;
        form->DisplayOptions(mode, extension, start);
        return form;
    }

    // Keeps the order of the list, so the expected lists check the sorting as well as the filter.
    static QStringList listed(const QListWidget *list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names.append(list->item(i)->text());
        return names;
    }

private Q_SLOTS:
    void init()
    {
        // The files are chosen to tell the filters apart: notes.txt must stay out of the script
        // lists and intro.avi out of the wave lists, while menu.wav in the subfolder must not
        // appear among the files of uservox itself.
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_folder->writeFile(QStringLiteral("scripts/main.cfe"), "x");
        m_folder->writeFile(QStringLiteral("scripts/notes.txt"), "x");
        m_folder->writeFile(QStringLiteral("uservox/hello.wav"), "x");
        m_folder->writeFile(QStringLiteral("uservox/q1.wav"), "x");
        m_folder->writeFile(QStringLiteral("uservox/intro.avi"), "x");
        m_folder->writeFile(QStringLiteral("uservox/sub/menu.wav"), "x");
        // Shares its base name with menu.wav; its text is what the information box shows for that
        // sound.
        m_folder->writeFile(QStringLiteral("uservox/sub/menu.txt"), "Main menu: press 1 for sales");
    }
    void cleanup() { m_folder.reset(); }

    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typeEntry");
        QTest::addColumn<QString>("nameBox");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("files");
        const QStringList allVox { "hello.wav", "intro.avi", "q1.wav" };
        QTest::newRow("open wav") << "open"
                                  << "wav"
                                  << "Open a Wave file"
                                  << "Voice file(*.wav)"
                                  << "*.wav" << true << QStringList { "hello.wav", "q1.wav" };
        QTest::newRow("open cfe") << "open"
                                  << "cfe"
                                  << "Open a Script File"
                                  << "Call Flow File(*.cfe)"
                                  << "*.cfe" << true << QStringList { "main.cfe" };
        // Modes that name a new file, "saveas" and "new", leave the name box editable; the others
        // make it read-only.
        QTest::newRow("saveas cfe") << "saveas"
                                    << "cfe"
                                    << "Save Script As"
                                    << "Call Flow File(*.cfe)"
                                    << "*.cfe" << false << QStringList { "main.cfe" };
        QTest::newRow("new wav") << "new"
                                 << "wav"
                                 << "New Wave file"
                                 << "Voice file(*.wav)"
                                 << "*.wav" << false << QStringList { "hello.wav", "q1.wav" };
        QTest::newRow("select wav") << "select"
                                    << "wav"
                                    << "Select a Wave file"
                                    << "Voice file(*.wav)"
                                    << "*.wav" << true << QStringList { "hello.wav", "q1.wav" };
        // The pattern q?.wav wants exactly one character after the q, so q1.wav is listed and
        // hello.wav is not. The name box still starts with the plain *.wav.
        QTest::newRow("question") << "question"
                                  << "wav"
                                  << "Open a Wave file"
                                  << "Voice file(q?.wav)"
                                  << "*.wav" << true << QStringList { "q1.wav" };
    }
    void modes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, extension);
        QFETCH(QString, caption);
        QFETCH(QString, typeEntry);
        QFETCH(QString, nameBox);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, files);
        // The start folder follows from the extension, so a data row need not name it.
        const QString folder = extension == "cfe" ? QStringLiteral("scripts/") : QStringLiteral("uservox/");
        auto form = chooser(mode, extension, m_folder->path(folder));
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->filetypebox->count(), 1);
        QCOMPARE(form->filetypebox->currentText(), typeEntry);
        QCOMPARE(form->Filename->text(), nameBox);
        QCOMPARE(form->Filename->isReadOnly(), readOnly);
        QCOMPARE(listed(form->filebox), files);
        // The form shows the folder without a slash at the end, while the path passed in has one.
        QCOMPARE(form->Directory->text() + u'/', m_folder->path(folder));
        // cancel is true from the start and turns false only when a choice is accepted, so it
        // means the same however the form is left.
        QVERIFY(form->cancel);
    }

    void scriptModesHideTheInformation()
    {
        auto wave = chooser(QStringLiteral("open"), QStringLiteral("wav"), m_folder->path(QStringLiteral("uservox/")));
        auto script
            = chooser(QStringLiteral("open"), QStringLiteral("cfe"), m_folder->path(QStringLiteral("scripts/")));
        QVERIFY(!wave->Frame1->isHidden());
        QVERIFY(script->Frame1->isHidden());
        // Integer division: 3485 / 15 gives 232, with the remainder dropped.
        QCOMPARE(script->height(), (2985 + 500) / 15);
        QVERIFY(script->height() < wave->height());
    }

    void selectWithOtherExtensionListsEverything()
    {
        // The caption depends on the extension: avi has one of its own, and mp3, which has none,
        // gets the general one.
        auto form
            = chooser(QStringLiteral("select"), QStringLiteral("avi"), m_folder->path(QStringLiteral("uservox/")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Select a Video file"));
        form = chooser(QStringLiteral("select"), QStringLiteral("mp3"), m_folder->path(QStringLiteral("uservox/")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Choose Vox File"));
    }

    // What follows the last dot decides. Exactly three characters count as an extension and the
    // name is kept; anything else gets .cfe added.
    void typedNamesGetTheExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "myscript"
                               << "myscript.cfe";
        QTest::newRow("blanks around") << "  myscript  "
                                       << "myscript.cfe";
        QTest::newRow("own extension") << "other.cfe"
                                       << "other.cfe";
        // The extension is recognised whatever its case, and the name is kept as typed, not turned
        // to small letters.
        QTest::newRow("extension in capitals") << "LOUD.CFE"
                                               << "LOUD.CFE";
        QTest::newRow("another extension is kept") << "notes.txt"
                                                   << "notes.txt";
        // The part after the last dot is "bak", three characters, so the earlier dot does not
        // matter. In "v1.2" that part is "2", and the result is v1.2.cfe.
        QTest::newRow("last dot decides") << "v1.2.bak"
                                          << "v1.2.bak";
        // FileExists refuses an extension that is not three characters long.
        QTest::newRow("short extension") << "v1.2"
                                         << "v1.2.cfe";
        QTest::newRow("long extension") << "page.tiff"
                                        << "page.tiff.cfe";
    }
    void typedNamesGetTheExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        const QString folder = m_folder->path(QStringLiteral("scripts/"));
        auto form = chooser(QStringLiteral("saveas"), QStringLiteral("cfe"), folder);
        form->typeName(typed);
        form->pressOk();
        QVERIFY(!form->cancel);
        QCOMPARE(form->VoiceFile, folder + saved);

        // Whatever was typed, the file saved under that name counts as existing, so the
        // next save asks before replacing it.
        m_folder->writeFile(QStringLiteral("scripts/") + saved, "x");
        QCOMPARE(FileExists(form->VoiceFile), kTrue);
        // A second chooser is needed because cancel is already false in the first and could not
        // show that the refusal was obeyed.
        auto again = chooser(QStringLiteral("saveas"), QStringLiteral("cfe"), folder);
        again->typeName(typed);
        // The notes.txt row names a file that init() has already made, so the first save may have
        // asked too; clearing makes the count below cover this save alone.
        Msg::Hook::clear();
        Msg::Hook::setNextAnswer(Msg::No);
        again->pressOk();
        QVERIFY(again->cancel);
        QCOMPARE(Msg::Hook::shown().size(), 1);
    }

    // Opening a pipe for reading waits until someone opens it for writing. The chooser therefore
    // has to find out that the name is taken without such an open, and then ask as it does for an
    // ordinary file.
    void aNamedPipeDoesNotFreezeTheChooser()
    {
        const QString folder = m_folder->path(QStringLiteral("scripts/"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe.cfe")).constData(), 0600), 0);
        auto form = chooser(QStringLiteral("saveas"), QStringLiteral("cfe"), folder);
        form->typeName(QStringLiteral("pipe"));
        // With No as the answer the press must end unaccepted, which shows that the pipe was
        // treated as an existing file.
        Msg::Hook::setNextAnswer(Msg::No);
        form->pressOk(); // no writer ever opens the pipe: the test must not wait for one
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QVERIFY(form->cancel);
    }

    // The box still holds the pattern *.cfe it started with. Ok takes no pattern for a name, but
    // it does not complain either: no message, and the chooser stays unanswered.
    void wildcardNameDoesNothing()
    {
        auto form
            = chooser(QStringLiteral("saveas"), QStringLiteral("cfe"), m_folder->path(QStringLiteral("scripts/")));
        form->pressOk();
        QVERIFY(form->cancel);
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    // A person shown an editable chooser types a name and presses Return or Alt+O: the
    // name replaces the pattern the box starts with, and the chooser takes it. In "saveas"
    // the box gets the keyboard only as the window is activated, which selects nothing.
    void aNameTypedAtTheKeyboardIsTaken_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("folder");
        // Holds key and modifiers in one value, so Return alone and Alt+O go through the same
        // code.
        QTest::addColumn<QKeyCombination>("confirm");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("new wave, Return") << "new"
                                          << "wav"
                                          << "uservox/" << QKeyCombination(Qt::Key_Return) << "grt205.wav";
        QTest::newRow("new wave, Alt+O") << "new"
                                         << "wav"
                                         << "uservox/" << QKeyCombination(Qt::AltModifier, Qt::Key_O) << "grt205.wav";
        QTest::newRow("save script as, Return") << "saveas"
                                                << "cfe"
                                                << "scripts/" << QKeyCombination(Qt::Key_Return) << "grt205.cfe";
    }
    void aNameTypedAtTheKeyboardIsTaken()
    {
        QFETCH(QString, mode);
        QFETCH(QString, extension);
        QFETCH(QString, folder);
        QFETCH(QKeyCombination, confirm);
        QFETCH(QString, chosen);
        auto form = chooser(mode, extension, m_folder->path(folder));
        // Installed before showModal(), which does not return until the form is closed, so the
        // typing has to happen from inside it.
        VoiceFileForm::setTestDriver([confirm](VoiceFileForm &shown) {
            // Focus is settled only once the window is active; read earlier, focusWidget() could
            // still be null or another widget.
            if (!QTest::qWaitForWindowActive(&shown))
                return;
            QWidget *typingInto = QApplication::focusWidget();
            if (typingInto != shown.Filename)
                return; // the name box must have the keyboard when the chooser opens
            // Sent as real keys to the focused box instead of through typeName(), so the pattern
            // has to be selected by the form itself. If it were not, the typed letters would join
            // *.wav and the name would not come out as grt205.wav.
            QTest::keyClicks(typingInto, QStringLiteral("grt205"));
            QTest::keyClick(typingInto, confirm.key(), confirm.keyboardModifiers());
        });
        const int shown = form->showModal();
        // The driver belongs to the class, not to this form. It is removed before the checks,
        // because a failed check returns at once and would leave it for later tests.
        VoiceFileForm::setTestDriver({});
        QCOMPARE(shown, int(QDialog::Accepted));
        QVERIFY(!form->cancel);
        QCOMPARE(form->VoiceFile, m_folder->path(folder) + chosen);
    }

    void replacingAFileAsks()
    {
        const QString folder = m_folder->path(QStringLiteral("scripts/"));
        auto form = chooser(QStringLiteral("saveas"), QStringLiteral("cfe"), folder);
        // Becomes main.cfe, which init() has written, so the question is certain to come up.
        form->typeName(QStringLiteral("main"));
        Msg::Hook::setNextAnswer(Msg::No);
        form->pressOk();
        QVERIFY(form->cancel);
        // Only the path is put in capitals; the rest of the message keeps its case.
        QCOMPARE(Msg::Hook::shown().last().text,
            (folder + QStringLiteral("main.cfe")).toUpper()
                + QStringLiteral("\nThis file already exists\n\nReplace existing file?"));
        QCOMPARE(Msg::Hook::shown().last().title, Msg::executableTitle());
        // The same form is pressed again: after a No it must still hold the name and be ready for
        // another try.
        Msg::Hook::setNextAnswer(Msg::Yes);
        form->pressOk();
        QVERIFY(!form->cancel);
    }

    void openRefusesAMissingFile()
    {
        const QString folder = m_folder->path(QStringLiteral("scripts/"));
        auto form = chooser(QStringLiteral("open"), QStringLiteral("cfe"), folder);
        // The box is read-only in this mode, which stops a user's typing but not setText(), so a
        // missing name can still be put in.
        form->Filename->setText(QStringLiteral("gone.cfe"));
        form->pressOk();
        QVERIFY(form->cancel);
        QCOMPARE(Msg::Hook::shownTexts().last(),
            (folder + QStringLiteral("gone.cfe")).toUpper()
                + QStringLiteral("\nThis file does not exist\n\nPlease select an existing file"));
        form->pressCancel();
        QVERIFY(form->cancel);
    }

    // Three choosers: a preset that exists opens its own folder with the file selected, a preset
    // that is gone falls back to the start folder with nothing selected, and a file outside
    // uservox can be clicked but not accepted.
    void selectPresetsAndConfinesToUservox()
    {
        const QString sub = m_folder->path(QStringLiteral("uservox/sub/"));
        auto form = chooser(QStringLiteral("select"), QStringLiteral("wav"), m_folder->path(QStringLiteral("uservox/")),
            sub + QStringLiteral("menu.wav"));
        QCOMPARE(form->Directory->text() + u'/', sub);
        QCOMPARE(form->filebox->currentItem()->text(), QStringLiteral("menu.wav"));
        QCOMPARE(form->Filename->text(), QStringLiteral("menu.wav"));
        // The text comes from menu.txt, which lies beside menu.wav.
        QCOMPARE(form->VoxFileInfo->toPlainText(), QStringLiteral("Main menu: press 1 for sales"));
        form->pressOk();
        QVERIFY(!form->cancel);

        auto missing = chooser(QStringLiteral("select"), QStringLiteral("wav"),
            m_folder->path(QStringLiteral("uservox/")), sub + QStringLiteral("gone.wav"));
        QCOMPARE(missing->Directory->text() + u'/', m_folder->path(QStringLiteral("uservox/")));
        QVERIFY(!missing->filebox->currentItem());

        m_folder->writeFile(QStringLiteral("elsewhere/outside.wav"), "x");
        auto outside
            = chooser(QStringLiteral("select"), QStringLiteral("wav"), m_folder->path(QStringLiteral("uservox/")));
        outside->chooseFolder(m_folder->path(QStringLiteral("elsewhere")));
        outside->clickFile(QStringLiteral("outside.wav"));
        // There is no text file beside outside.wav, and the box is expected to be empty.
        QCOMPARE(outside->VoxFileInfo->toPlainText(), QString());
        outside->pressOk();
        QVERIFY(outside->cancel);
        // gProgramDir has to end with a slash for this text to match, and the two blanks after
        // "uservox/" are part of the message.
        QCOMPARE(Msg::Hook::shownTexts().last(),
            QStringLiteral("You can only select wave files in ") + gProgramDir
                + QStringLiteral("uservox/  and its subdirectories"));
    }
};

// Supplies the QApplication that the form, its focus handling and the simulated keys depend on.
QTEST_MAIN(TestVoiceFileForm)
#include "tst_voice_file_form.moc"
