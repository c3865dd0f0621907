/*
 * Tests the window that collects wave files for conversion: which files it accepts, what it says
 * about the others and how rows are deleted. A test writes small wave files into a temporary
 * program folder, and add() hands their paths to the window through the replaced ChooseFiles
 * function, so no file dialog opens. The results are read from the list rows and from the messages
 * recorded by Msg::Hook.
 */
#include "support/fixture.h"
#include "telephony/avi_wave.h"
#include "telephony_setup/frm_convert_wave_files.h"
#include "widgets/message_box.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

class TestConvertWaveFiles : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<frmConvertWaveFiles> m_window;
    QStringList m_chosen;

    // Writes a tiny wave file and returns its full path. The files differ only in name and sample
    // rate; the default of 8000 is the rate that the window accepts.
    QString prompt(const QString &name, quint32 rate = 8000)
    {
        m_folder->writeFile(QStringLiteral("uservox/") + name, waveHeader(pcmFormat(1, rate, 16), 2) + "ab");
        return m_folder->path(QStringLiteral("uservox/") + name);
    }
    void add(const QStringList &chosen)
    {
        // Must be set before the click, since ChooseFiles returns this member while the click is
        // being handled.
        m_chosen = chosen;
        m_window->AddButton->click();
    }
    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < m_window->ListView1->topLevelItemCount(); ++i)
            texts.append(m_window->ListView1->topLevelItem(i)->text(0));
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        m_window = std::make_unique<frmConvertWaveFiles>();
        m_window->ChooseFiles = [this] { return m_chosen; };
    }
    void cleanup()
    {
        // The window goes first, so it never outlives the folder its files are in.
        m_window.reset();
        m_folder.reset();
    }

    void fixedToolWindow()
    {
        m_window->show();
        QVERIFY(m_window->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    }

    void singleFiles()
    {
        const QString usable = prompt(QStringLiteral("a.wav"));
        add({ usable });
        // The same file may be listed twice.
        add({ usable });
        QCOMPARE(rows(), QStringList({ usable, usable }));
        add({ prompt(QStringLiteral("wide.wav"), 16000) });
        add({ prompt(QStringLiteral("b.wav")) });
        // b.wav was accepted a moment ago; only the new b.avi beside it makes the second attempt
        // fail.
        m_folder->writeFile(QStringLiteral("uservox/b.avi"), "x");
        add({ m_folder->path(QStringLiteral("uservox/b.wav")) });
        // Choosing no file adds no row and shows no message, so three rows and two messages
        // remain.
        add({});
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "This wave file has not the correct sample rate",
                "An avi file with the same filename already exists." }));
        QCOMPARE(rows().size(), 3);
    }

    void severalFilesAreEachChecked()
    {
        const QString first = prompt(QStringLiteral("one.wav"));
        const QString second = prompt(QStringLiteral("two.wav"));
        const QString third = prompt(QStringLiteral("three.wav"));
        const QString wide = prompt(QStringLiteral("wide.wav"), 22050);
        m_folder->writeFile(QStringLiteral("uservox/two.avi"), "x");
        // A refused file does not stop the ones after it. With several files the messages name the
        // file concerned, unlike those for a single file.
        add({ first, second, wide, third });
        QCOMPARE(rows(), QStringList({ first, third }));
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "two.avi already exists.", "wide.wav does not have the correct sample rate" }));
    }

    void deleteRemovesTheSelectedRows()
    {
        const QStringList files = { prompt(QStringLiteral("1.wav")), prompt(QStringLiteral("2.wav")),
            prompt(QStringLiteral("3.wav")), prompt(QStringLiteral("4.wav")) };
        for (const QString &file : files)
            add({ file });
        m_window->DeleteButton->click(); // nothing selected
        QCOMPARE(rows(), files);
        m_window->ListView1->topLevelItem(0)->setSelected(true);
        m_window->ListView1->topLevelItem(2)->setSelected(true);
        m_window->DeleteButton->click();
        // Rows 0 and 2 go together, leaving 2.wav and 4.wav. Removing by the old indexes from the
        // top would take 4.wav instead of 3.wav, because the rows move up after the first removal.
        QCOMPARE(rows(), QStringList({ files[1], files[3] }));
        m_window->ConvertButton->click();
        QCOMPARE(rows().size(), 2);
    }
};

QTEST_MAIN(TestConvertWaveFiles)
#include "tst_convert_wave_files.moc"
