// The package's launchers (/usr/bin/parlomax and /usr/bin/parlomax-line) on an unpacked tree
// whose shipped executables only print the arguments they were given: the user's program
// folder, its links to the shipped files, and what the launchers pass on.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test unpacks a throwaway package, runs a launcher in it and checks two results: the
// arguments that reached the shipped program, and what then stands in the user's folder. These
// bytes take the place of both shipped executables and print one argument per line, so run() can
// split the output back into the list and "two words" stays one entry. The tests share no state,
// since each one makes its own UnpackedTree and must call make() before run().
const QByteArray kPrintArguments = "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done\n";

// Makes the missing parent folders first, so callers can name a deep path in a tree that is still
// empty. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closed before the file is made executable and started: buffered bytes reach the disk here,
    // and Linux refuses to execute a file that is still open for writing.
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

bool copyLauncher(const QString &source, const QString &target)
{
    // PARLOMAX_SOURCE_DIR must name the source tree. Unset, it gives an empty string, the path
    // starts at /data/desktop/ and the open fails, which make() reports as false.
    QFile file(qEnvironmentVariable("PARLOMAX_SOURCE_DIR") + QStringLiteral("/data/desktop/") + source);
    return file.open(QIODevice::ReadOnly) && writeFile(target, file.readAll(), true);
}

// An unpacked package: usr/bin's launchers, and the shipped program folder usr/lib/parlomax
// with a few items of each kind. The launchers are started through links in another folder.
class UnpackedTree {
public:
    bool make()
    {
        // The chain stops at the first step that fails. The home folder is left empty, so a first
        // start has to create .local/share and everything below it.
        bool made = copyLauncher(QStringLiteral("parlomax_launcher.sh"), path("usr/bin/parlomax"))
            && copyLauncher(QStringLiteral("parlomax_line_launcher.sh"), path("usr/bin/parlomax-line"))
            && writeFile(shipped("parlomax"), kPrintArguments, true)
            && writeFile(shipped("parlomax-line"), kPrintArguments, true)
            && writeFile(shipped("quillon.bin"), "script") && writeFile(shipped("help/book/index.htm"), "help")
            && writeFile(shipped("sysvox/grt.wav"), "wave")
            && writeFile(shipped("uservox/default/get1digit.wav"), "wave") && QDir().mkpath(shipped("scripts"))
            && QDir().mkpath(path("elsewhere")) && QDir().mkpath(path("home"));
        // A launcher that took the path it was started by for its own place would look next to
        // elsewhere/, where nothing is shipped; it has to follow the link to usr/bin first.
        return made && QFile::link(path("usr/bin/parlomax"), path("elsewhere/parlomax"))
            && QFile::link(path("usr/bin/parlomax-line"), path("elsewhere/parlomax-line"));
    }
    QString path(const char *relative) const { return m_root.path() + u'/' + QLatin1String(relative); }
    QString shipped(const char *relative) const
    {
        return m_root.path() + QStringLiteral("/usr/lib/parlomax/") + QLatin1String(relative);
    }
    QString usersFolder() const { return path("home/.local/share/parlomax"); }

    // Runs a launcher (through its link) and returns the arguments the shipped program got.
    QStringList run(const char *launcher, const QStringList &arguments, const QString &dataHome = QString()) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME points into the tree, so the real user's program folder is never touched.
        environment.insert(QStringLiteral("HOME"), path("home"));
        // The value inherited from whoever runs the tests would otherwise decide the folder in
        // place of HOME.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        if (!dataHome.isEmpty())
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(path("elsewhere/") + QLatin1String(launcher), arguments);
        // A failure comes back as a one-entry list holding the error output, so the caller's
        // comparison fails and prints the reason.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return { QStringLiteral("failed: ") + QString::fromLocal8Bit(process.readAllStandardError()) };
        return QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_root;
};

// Both sides are made canonical, so a temporary folder that itself lies behind a link still
// compares equal. The target must exist, because a missing file has an empty canonical path.
bool isLinkTo(const QString &link, const QString &target)
{
    const QFileInfo info(link);
    return info.isSymLink() && info.canonicalFilePath() == QFileInfo(target).canonicalFilePath();
}

bool isRealFolder(const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows links and is true for a link to a folder as well, hence the second check.
    return info.isDir() && !info.isSymLink();
}

} // namespace

class TestLaunchers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartMakesTheUsersFolder()
    {
        UnpackedTree tree;
        QVERIFY(tree.make());
        const QString folder = tree.usersFolder();

        QCOMPARE(tree.run("parlomax", { QStringLiteral("-x"), QStringLiteral("two words") }),
            QStringList({ QStringLiteral("--program-folder"), folder, QStringLiteral("-x"), QStringLiteral("two words") }));

        // Mode 0700: the owner's, and nobody else may enter.
        QCOMPARE(QFile::permissions(folder).toInt() & 0x7077, 0x7000);
        for (const char *item : { "quillon.bin", "help", "sysvox" })
            QVERIFY2(isLinkTo(folder + u'/' + QLatin1String(item), tree.shipped(item)), item);
        // These hold the user's own files beside the shipped ones; were they links, whatever is
        // saved there would land in the shipped folder.
        for (const char *item : { "uservox", "scripts" })
            QVERIFY2(isRealFolder(folder + u'/' + QLatin1String(item)), item);
        QVERIFY(isLinkTo(folder + QStringLiteral("/uservox/default"), tree.shipped("uservox/default")));
        for (const char *item : { "parlomax", "parlomax-line" })
            QVERIFY2(!QFileInfo::exists(folder + u'/' + QLatin1String(item)), item);
    }

    void dataHomeNamesTheFolder()
    {
        UnpackedTree tree;
        QVERIFY(tree.make());
        const QString dataHome = tree.path("data");
        QCOMPARE(tree.run("parlomax", {}, dataHome).mid(0, 2),
            QStringList({ QStringLiteral("--program-folder"), dataHome + QStringLiteral("/parlomax") }));
        QVERIFY(isLinkTo(dataHome + QStringLiteral("/parlomax/sysvox"), tree.shipped("sysvox")));
        // With XDG_DATA_HOME set, the default place under HOME must not be made as well.
        QVERIFY(!QFileInfo::exists(tree.usersFolder()));
    }

    // Nothing the user has is replaced or removed; what a newer package ships joins at the next start.
    void usersOwnThingsStay()
    {
        UnpackedTree tree;
        QVERIFY(tree.make());
        const QString folder = tree.usersFolder();
        // A plain file sits where the link to a shipped folder would go. Writing it also creates
        // the user's folder, which the link on the next line needs.
        QVERIFY(writeFile(folder + QStringLiteral("/sysvox"), "the user's file"));
        // This link dangles, as "gone" does not exist. A plain existence test follows links and
        // would call "help" missing, so the launcher has to notice the link itself.
        QVERIFY(QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/help")));
        QVERIFY(writeFile(folder + QStringLiteral("/uservox/grt100.wav"), "greeting"));
        QVERIFY(writeFile(folder + QStringLiteral("/messages/box100/v1.wav"), "message"));

        // Entry 0 is --program-folder and entry 1 its value. After a failed run value(1) is an
        // empty string, so the comparison fails without reading past the list.
        QCOMPARE(tree.run("parlomax", {}).value(1), folder);
        QVERIFY(QFileInfo(folder + QStringLiteral("/sysvox")).isFile());
        QVERIFY(!QFileInfo(folder + QStringLiteral("/sysvox")).isSymLink());
        QCOMPARE(QFileInfo(folder + QStringLiteral("/help")).symLinkTarget(), folder + QStringLiteral("/gone"));
        QVERIFY(QFileInfo(folder + QStringLiteral("/uservox/grt100.wav")).isFile());
        QVERIFY(isLinkTo(folder + QStringLiteral("/uservox/default"), tree.shipped("uservox/default")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/messages/box100/v1.wav")).isFile());

        // Added to the shipped folder after the first start, one at the top and one inside
        // uservox, since the two levels are linked separately.
        QVERIFY(writeFile(tree.shipped("tips.tip"), "a newer package's tip"));
        QVERIFY(writeFile(tree.shipped("uservox/greeting.wav"), "a newer package's prompt"));
        QCOMPARE(tree.run("parlomax", {}).value(1), folder);
        QVERIFY(isLinkTo(folder + QStringLiteral("/tips.tip"), tree.shipped("tips.tip")));
        QVERIFY(isLinkTo(folder + QStringLiteral("/uservox/greeting.wav"), tree.shipped("uservox/greeting.wav")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/uservox/grt100.wav")).isFile());
    }

    void lineConsoleUsesTheSameFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("passed"); // FOLDER: the user's program folder
        QTest::newRow("no folder given")
            << QStringList { QStringLiteral("watch"), QStringLiteral("1") }
            << QStringList { QStringLiteral("--program-folder"), QStringLiteral("FOLDER"), QStringLiteral("watch"),
                   QStringLiteral("1") };
        // The option comes after other arguments here, so the launcher has to look through all of
        // them before adding its own folder.
        QTest::newRow("the caller's folder")
            << QStringList { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--program-folder"),
                   QStringLiteral("/x") }
            << QStringList { QStringLiteral("ring"), QStringLiteral("1"), QStringLiteral("--program-folder"),
                   QStringLiteral("/x") };
    }
    void lineConsoleUsesTheSameFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, passed);
        UnpackedTree tree;
        QVERIFY(tree.make());
        // The tree's path is random and known only now, so the rows carry a placeholder. The row
        // with the caller's folder has none and stays as it is.
        passed.replaceInStrings(QStringLiteral("FOLDER"), tree.usersFolder());
        QCOMPARE(tree.run("parlomax-line", arguments), passed);
    }
};

QTEST_GUILESS_MAIN(TestLaunchers)
#include "tst_launchers.moc"
