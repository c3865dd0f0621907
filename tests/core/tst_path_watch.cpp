/*
 * Checks how PathWatch tells whether a file has changed: mark() gives a number for the file's
 * present state, and unchanged() later says whether that state still holds. A mark of 0 means the
 * path is not watched. The tests change real files in a temporary folder and ask again, and a Pass
 * object sets how often the notices of changes are taken while it lives. init builds the folder
 * vox with two files afresh, so a test may rename or remove what it likes.
 */
#include "core/path_watch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestPathWatch : public QObject {
    Q_OBJECT
private:
    // Made anew by init and removed by cleanup, which run around each data row too, so a moved
    // folder does not reach the next row.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // WriteOnly alone empties an existing file and keeps it the same file, so this is a rewrite in
    // place; Append leaves the old bytes. The file is closed on return, so the change is complete
    // before the next question.
    bool write(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(path(name));
        return file.open(mode) && file.write(bytes) == bytes.size();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("vox")));
        QVERIFY(write(QStringLiteral("vox/menu.wav"), "first"));
        QVERIFY(write(QStringLiteral("vox/other.wav"), "other"));
    }
    void cleanup() { m_dir.reset(); }

    void seesEveryChangeOfTheFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("nothing") << QStringLiteral("nothing") << true;
        QTest::newRow("read") << QStringLiteral("read") << true;
        QTest::newRow("another file of the folder rewritten") << QStringLiteral("other") << true;
        // "again" has five bytes like "first", so a comparison of sizes would miss this change.
        QTest::newRow("rewritten in place, same size") << QStringLiteral("rewrite") << false;
        QTest::newRow("appended to") << QStringLiteral("append") << false;
        QTest::newRow("replaced by a rename") << QStringLiteral("rename over") << false;
        QTest::newRow("removed") << QStringLiteral("remove") << false;
        QTest::newRow("permissions changed") << QStringLiteral("chmod") << false;
        QTest::newRow("folder renamed") << QStringLiteral("move folder") << false;
    }
    // A change is seen at once, even one made within the same tick of the file clock.
    void seesEveryChangeOfTheFile()
    {
        QFETCH(QString, change);
        QFETCH(bool, unchanged);
        const QString menu = path(QStringLiteral("vox/menu.wav"));
        const quint64 mark = PathWatch::mark(menu);
        QVERIFY(mark != 0);
        // Holds before the change, so a false answer further down comes from the change itself.
        QVERIFY(PathWatch::unchanged(menu, mark));
        if (change == u"read") {
            QFile file(menu);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("first"));
        } else if (change == u"other") {
            QVERIFY(write(QStringLiteral("vox/other.wav"), "changed"));
        } else if (change == u"rewrite") {
            QVERIFY(write(QStringLiteral("vox/menu.wav"), "again"));
        } else if (change == u"append") {
            QVERIFY(write(QStringLiteral("vox/menu.wav"), "more", QIODevice::Append));
        } else if (change == u"rename over") {
            QVERIFY(write(QStringLiteral("vox/menu.new"), "newer"));
            // The system call is used because QFile::rename does not overwrite an existing file.
            // Afterwards the path names a different file.
            QVERIFY(::rename(QFile::encodeName(path(QStringLiteral("vox/menu.new"))).constData(),
                        QFile::encodeName(menu).constData())
                == 0);
        } else if (change == u"remove") {
            QVERIFY(QFile::remove(menu));
        } else if (change == u"chmod") {
            // Neither the bytes nor the size change here, yet the mark must lapse.
            QVERIFY(QFile::setPermissions(menu, QFileDevice::ReadOwner));
        } else if (change == u"move folder") {
            // The new folder has the same path and menu.wav the same bytes, but both are other
            // objects than those marked.
            QVERIFY(QDir(m_dir->path()).rename(QStringLiteral("vox"), QStringLiteral("old")));
            QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("vox")));
            QVERIFY(write(QStringLiteral("vox/menu.wav"), "first"));
        }
        QCOMPARE(PathWatch::unchanged(menu, mark), unchanged);
        // A mark taken after the change holds again.
        const quint64 again = PathWatch::mark(menu);
        // Holds for the removed file too: a path without a file can be marked, and its mark lasts
        // until a file appears.
        QVERIFY(again != 0);
        QVERIFY(PathWatch::unchanged(menu, again));
    }

    // Two users of one file each keep their own mark; a file created after its mark counts
    // as a change.
    void marksOfOneFileHoldTogether()
    {
        const QString menu = path(QStringLiteral("vox/menu.wav"));
        const quint64 first = PathWatch::mark(menu);
        const quint64 second = PathWatch::mark(menu);
        QVERIFY(PathWatch::unchanged(menu, first));
        QVERIFY(PathWatch::unchanged(menu, second));
        QVERIFY(write(QStringLiteral("vox/menu.wav"), "changed"));
        // Answering for the first mark must not use up the notice, or the second user would miss
        // the change.
        QVERIFY(!PathWatch::unchanged(menu, first));
        QVERIFY(!PathWatch::unchanged(menu, second));

        const QString later = path(QStringLiteral("vox/later.wav"));
        const quint64 missing = PathWatch::mark(later);
        QVERIFY(missing != 0);
        QVERIFY(PathWatch::unchanged(later, missing));
        QVERIFY(write(QStringLiteral("vox/later.wav"), "now"));
        QVERIFY(!PathWatch::unchanged(later, missing));
    }

    // Within a pass the notices are taken once: a change another writer makes after that
    // shows at the first question after the pass; a mark taken within it takes in what was
    // written before it, so a copy written and marked inside a pass stays current.
    void aPassLooksOnce()
    {
        const QString menu = path(QStringLiteral("vox/menu.wav"));
        const QString other = path(QStringLiteral("vox/other.wav"));
        const quint64 mark = PathWatch::mark(menu);
        {
            const PathWatch::Pass pass;
            // The first question of the pass takes the notices, so the write on the next line is
            // not yet seen.
            QVERIFY(PathWatch::unchanged(menu, mark));
            QVERIFY(write(QStringLiteral("vox/menu.wav"), "changed"));
            {
                // A nested pass neither looks again nor ends the outer one: the old answer stands
                // although menu.wav has changed.
                const PathWatch::Pass inner;
                QVERIFY(PathWatch::unchanged(menu, mark));
            }
            QVERIFY(write(QStringLiteral("vox/other.wav"), "written"));
            // Taking a mark reads the waiting notices, as it has to cover the write just before
            // it. The earlier change of menu.wav comes in with them, so its mark fails from here
            // on, still within the pass.
            const quint64 written = PathWatch::mark(other);
            QVERIFY(!PathWatch::unchanged(menu, mark));
            QVERIFY(PathWatch::unchanged(other, written));
        }
        // The next pass looks afresh at its first question.
        const quint64 again = PathWatch::mark(menu);
        QVERIFY(write(QStringLiteral("vox/menu.wav"), "after"));
        // The write came before this pass began, so its first question must see it.
        const PathWatch::Pass next;
        QVERIFY(!PathWatch::unchanged(menu, again));
    }

    // Files whose changes the folder's notices can miss are not watched: their users look.
    void refusesWhatItCannotWatch()
    {
        const QString menu = path(QStringLiteral("vox/menu.wav"));
        // A write to a link's target need not give a notice in the folder that holds the link.
        QVERIFY(QFile::link(menu, path(QStringLiteral("vox/link.wav"))));
        QCOMPARE(PathWatch::mark(path(QStringLiteral("vox/link.wav"))), quint64(0));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("elsewhere")));
        // A second name in another folder: a write through it gives no notice in vox, so menu.wav
        // itself can no longer be marked.
        QVERIFY(::link(QFile::encodeName(menu).constData(),
                    QFile::encodeName(path(QStringLiteral("elsewhere/menu.wav"))).constData())
            == 0);
        QCOMPARE(PathWatch::mark(menu), quint64(0));
        // Refused for being relative, not for being absent: marksOfOneFileHoldTogether shows that
        // a missing file gets a mark.
        QCOMPARE(PathWatch::mark(QStringLiteral("vox/menu.wav")), quint64(0));
        QVERIFY(QFile::link(path(QStringLiteral("vox")), path(QStringLiteral("voxlink"))));
        // other.wav is a plain file with one name, so it is the linked folder on the way that is
        // refused.
        QCOMPARE(PathWatch::mark(path(QStringLiteral("voxlink/other.wav"))), quint64(0));
        // 0 counts as changed, so a caller that keeps a refused mark looks at the file again.
        QVERIFY(!PathWatch::unchanged(menu, 0));
    }
};

QTEST_GUILESS_MAIN(TestPathWatch)
#include "tst_path_watch.moc"
