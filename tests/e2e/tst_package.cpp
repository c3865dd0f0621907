// The Debian package, made by the README's command in this build folder and unpacked into a
// temporary root: what it holds and says of itself, its menu entry and icon, and the packaged
// program started from its launcher on a program folder of the user's own, reached by the
// packaged line console. The machine itself is never installed into.

#include "installed_program.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments, const QString &folder = QString(),
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        return { -1, QString(), QStringLiteral("did not end: ") + program };
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAllStandardOutput()), QString::fromLocal8Bit(process.readAllStandardError()) };
}

// The commands of the README's section, one a line.
QStringList readmeCommands(const QString &section)
{
    QFile file(qEnvironmentVariable("PARLOMAX_SOURCE_DIR") + QStringLiteral("/README.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("## ") + section + u'\n');
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    QStringList commands;
    if (start < 0)
        return commands;
    for (const QString &line : text.mid(start, end < 0 ? -1 : end - start).split(u'\n')) {
        if (line.startsWith(QStringLiteral("    ")))
            commands.append(line.trimmed());
    }
    return commands;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : { "dpkg-deb", "dpkg-shlibdeps", "dpkg" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP("the package needs dpkg-deb and dpkg-shlibdeps (dpkg-dev, scripts/install-deps.sh)");
        }
        QVERIFY(m_temporary.isValid());
        m_architecture = run(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") }).out.trimmed();
        QVERIFY(!m_architecture.isEmpty());

        m_readme = readmeCommands(QStringLiteral("Install as a Debian package"));
        QCOMPARE(m_readme.size(), 2);
        QCOMPARE(m_readme.at(0), QStringLiteral("bash scripts/package.sh"));
        // This build folder is packed as it stands: the script's own build is run.sh's, run by CI.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PARLOMAX_PACKAGE_BUILD_DIR"), QStringLiteral(PARLOMAX_BUILD_DIR));
        const QString source = qEnvironmentVariable("PARLOMAX_SOURCE_DIR");
        const Run packed = run(QStringLiteral("bash"), QProcess::splitCommand(m_readme.at(0)).mid(1), source, environment);
        QVERIFY2(packed.exitCode == 0, qPrintable(packed.err));
        m_printed = packed.out.trimmed().split(u'\n').last();
        m_package = QFileInfo(QDir(source), m_printed).absoluteFilePath();
        QCOMPARE(QFileInfo(m_package).absolutePath(), QFileInfo(QStringLiteral(PARLOMAX_BUILD_DIR)).absoluteFilePath());
        QCOMPARE(QFileInfo(m_package).fileName(),
            QStringLiteral("parlomax_" PARLOMAX_VERSION "_") + m_architecture + QStringLiteral(".deb"));

        m_root = m_temporary.path() + QStringLiteral("/root");
        const Run unpacked = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), m_package, m_root });
        QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
    }

    // The package and CPack's staging folder are large: they leave the build folder with the test.
    void cleanupTestCase()
    {
        if (!m_package.isEmpty())
            QFile::remove(m_package);
        QDir(QStringLiteral(PARLOMAX_BUILD_DIR "/_CPack_Packages")).removeRecursively();
    }

    // The README's install command names the package as the script prints it from the
    // source folder (an edition-2 release folder, here on amd64).
    void readmeInstallsThePrintedPackage()
    {
        const QStringList install = QProcess::splitCommand(m_readme.at(1));
        QCOMPARE(install.mid(0, 3), QStringList({ QStringLiteral("sudo"), QStringLiteral("apt"), QStringLiteral("install") }));
        QCOMPARE(install.size(), 4);
        QCOMPARE(install.at(3),
            QStringLiteral("./build/release-edition-2/parlomax_" PARLOMAX_VERSION "_amd64.deb"));
        if (QStandardPaths::findExecutable(QStringLiteral("apt-get")).isEmpty())
            QSKIP("no apt-get here");
        // The machine is never installed into: apt only works out what it would do.
        const Run simulated = run(QStringLiteral("apt-get"),
            { QStringLiteral("install"), QStringLiteral("--simulate"), QStringLiteral("--no-install-recommends"),
                m_printed },
            qEnvironmentVariable("PARLOMAX_SOURCE_DIR"));
        QVERIFY2(simulated.exitCode == 0, qPrintable(simulated.out + simulated.err));
        QVERIFY2(simulated.out.contains(QStringLiteral("Inst parlomax ")), qPrintable(simulated.out));
    }

    // `cmake --install --prefix` fills a program folder and nothing else: the desktop's files,
    // with their absolute places, come only with the package.
    void plainInstallLeavesTheDesktopOut()
    {
        const QString destination = m_temporary.path() + QStringLiteral("/destination");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destination);
        const Run installed = run(QStringLiteral(PARLOMAX_CMAKE),
            { QStringLiteral("--install"), QStringLiteral(PARLOMAX_BUILD_DIR), QStringLiteral("--prefix"),
                QStringLiteral("/folder") },
            QString(), environment);
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.err));
        QCOMPARE(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { QStringLiteral("folder") });
        QVERIFY(QFileInfo(destination + QStringLiteral("/folder/parlomax")).isExecutable());
        QVERIFY(QFileInfo(destination + QStringLiteral("/folder/sysvox/grt.wav")).isFile());
    }

    void contents_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path : { "usr/bin/parlomax", "usr/bin/parlomax-line", "usr/lib/parlomax/parlomax",
                 "usr/lib/parlomax/parlomax-line", "usr/lib/parlomax/quillon.bin", "usr/lib/parlomax/sysvox/grt.wav",
                 "usr/lib/parlomax/uservox/default/", "usr/lib/parlomax/scripts/",
                 "usr/share/applications/parlomax.desktop", "usr/share/icons/hicolor/48x48/apps/parlomax.png" })
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void contents()
    {
        QFETCH(QString, path);
        QVERIFY2(paths().contains(path), qPrintable(paths().join(u'\n')));
    }

    void holdsNothingOfTheBuild()
    {
        static const QRegularExpression foreign(QStringLiteral("build|tst_|bench|fuzz|parlomax-edition|CMake"));
        for (const QString &path : paths())
            QVERIFY2(!foreign.match(path).hasMatch(), qPrintable(path));
        // Nothing outside the program folder, the launchers and the desktop's files.
        static const QRegularExpression places(
            QStringLiteral("^(usr/|usr/bin/|usr/lib/|usr/share/|usr/share/applications/|usr/share/icons/.*|"
                           "usr/bin/parlomax(-line)?|usr/lib/parlomax/.*|usr/share/applications/parlomax.desktop)$"));
        for (const QString &path : paths())
            QVERIFY2(places.match(path).hasMatch(), qPrintable(path));
    }

    void controlFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected"); // a regular expression matched against the whole value
        QTest::newRow("Package") << "Package" << "parlomax";
        QTest::newRow("Version") << "Version" << PARLOMAX_VERSION;
        QTest::newRow("Section") << "Section" << "comm";
        QTest::newRow("Priority") << "Priority" << "optional";
        QTest::newRow("Maintainer") << "Maintainer" << "Parlomax maintainers <root@localhost>";
        QTest::newRow("Suggests") << "Suggests" << "libsqliteodbc";
        QTest::newRow("Description names the edition")
            << "Description" << "(?s).*edition " PARLOMAX_EDITION_TEXT " of the program.*";
        for (const char *package : { "libqt6sql6-sqlite", "libqt6sql6-odbc", "qt6-qpa-plugins", "espeak-ng-data",
                 "fonts-dejavu-core", "libqt6widgets6", "libc6" })
            QTest::addRow("Depends on %s", package)
                << "Depends" << QStringLiteral("(.*, )?%1( \\([^)]*\\))?(, .*)?").arg(QLatin1String(package));
    }
    void controlFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Run shown = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_package, field });
        QCOMPARE(shown.exitCode, 0);
        const QString value = shown.out.trimmed();
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(value).hasMatch(),
            qPrintable(value));
    }

    void architectureIsTheMachines()
    {
        QCOMPARE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_package, QStringLiteral("Architecture") })
                     .out.trimmed(),
            m_architecture);
    }

    // dpkg's triggers refresh the menu and the icon caches: the package runs no script of its own.
    void noMaintainerScripts()
    {
        const QString control = m_temporary.path() + QStringLiteral("/control");
        QCOMPARE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-e"), m_package, control }).exitCode, 0);
        QCOMPARE(QDir(control).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({ QStringLiteral("control"), QStringLiteral("md5sums") }));
    }

    void menuEntryAndIcon()
    {
        const QString entry = m_root + QStringLiteral("/usr/share/applications/parlomax.desktop");
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QFAIL("desktop-file-validate is missing: run scripts/install-deps.sh");
        const Run validated = run(QStringLiteral("desktop-file-validate"), { entry });
        QVERIFY2(validated.exitCode == 0 && validated.out.isEmpty(), qPrintable(validated.out + validated.err));

        for (int size : { 16, 24, 32, 48, 64, 128, 256 }) {
            const QImage icon(m_root + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/parlomax.png").arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
            QVERIFY(icon.hasAlphaChannel());
            QCOMPARE(qAlpha(icon.pixel(0, 0)), 0); // a rounded square: its corners are clear
            QVERIFY(qGreen(icon.pixel(size / 5, size / 2)) > qRed(icon.pixel(size / 5, size / 2))); // the green one
        }
    }

    // As a person starts it from the menu: the launcher makes the user's program folder, the
    // program runs on it, and the packaged console, given no folder, reaches that program.
    void startsOnTheUsersFolder()
    {
        const QString home = m_temporary.path() + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home));
        QProcessEnvironment environment = offscreenEnvironment(m_temporary.path());
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        const QStringList shipped = treeSnapshot(m_root + QStringLiteral("/usr"));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home);
        program.start(m_root + QStringLiteral("/usr/bin/parlomax"), {});
        QVERIFY(program.waitForStarted());

        QProcess watch;
        watch.setProcessEnvironment(environment);
        QByteArray watched;
        bool started = false;
        // The console ends at once while the program is not listening yet: start it again.
        const auto reached = [&] {
            if (started)
                watched += watch.readAllStandardError();
            if (watch.state() == QProcess::NotRunning && !watched.contains("watching line 1")) {
                watch.start(m_root + QStringLiteral("/usr/bin/parlomax-line"), { QStringLiteral("watch"), QStringLiteral("1") });
                started = watch.waitForStarted();
            }
            return watched.contains("watching line 1");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reached() || program.state() == QProcess::NotRunning, watched.constData(), 120000);
        QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());

        const QString folder = home + QStringLiteral("/.local/share/parlomax/");
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (said += program.readAllStandardOutput()).contains("Stop it with"), said.constData(), 60000);
        QVERIFY2(said.contains("Program folder: " + folder.toUtf8() + '\n'), said.constData());
        QVERIFY(QFileInfo(folder + QStringLiteral("voice.mdb")).isFile());
        QVERIFY(QFileInfo(folder + QStringLiteral("messages")).isDir());
        QVERIFY(QFileInfo(folder + QStringLiteral("sysvox")).isSymLink());
        QVERIFY(QFileInfo(folder + QStringLiteral("uservox")).isDir());
        QVERIFY(!QFileInfo(folder + QStringLiteral("uservox")).isSymLink());
        QVERIFY(QFileInfo(folder + QStringLiteral("uservox/default")).isSymLink());

        program.terminate(); // the watch ends with the program
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
        QCOMPARE(program.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(watch.state() == QProcess::NotRunning, 60000);
        QCOMPARE(treeSnapshot(m_root + QStringLiteral("/usr")), shipped);
    }

private:
    QStringList paths()
    {
        if (m_paths.isEmpty()) {
            const Run listed = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), m_package });
            for (const QString &line : listed.out.split(u'\n', Qt::SkipEmptyParts)) {
                // "drwxr-xr-x root/root 0 date time ./usr/bin/" or "... ./a -> b" for a link
                QString path = line.section(u' ', 5, -1, QString::SectionSkipEmpty).section(QStringLiteral(" -> "), 0, 0);
                if (path.startsWith(QStringLiteral("./")))
                    path = path.mid(2);
                if (!path.isEmpty())
                    m_paths.append(path);
            }
        }
        return m_paths;
    }

    QTemporaryDir m_temporary;
    QString m_architecture;
    QStringList m_readme;
    QString m_printed;
    QString m_package;
    QString m_root;
    QStringList m_paths;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
