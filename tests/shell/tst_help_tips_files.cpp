// The shipped help pages and tips files: every page a window opens is there for its
// edition, every link inside a book leads to a page of that book, and every tips file
// reads as tips.

#include "core/app_state.h"
#include "core/cp1252.h"
#include "core/routines.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

namespace {

// Empty when the variable is not set; initTestCase() checks that first, and Qt Test runs no test
// function once it has failed.
QString sourceDir()
{
    return qEnvironmentVariable("PARLOMAX_SOURCE_DIR");
}

// A file that cannot be opened reads as empty text. Callers notice it by what is missing: a page
// without its title, an index without links.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList pageLinks(const QString &html)
{
    // Takes only plain page names: the class stops at "#" and ":", and the closing quote must
    // follow at once, so web addresses and links with an anchor do not match. Percent codes are
    // decoded afterwards, so href="fax%20setup.htm" gives "fax setup.htm", the name on disk.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+)\""));
    QStringList links;
    for (const QRegularExpressionMatch &match : href.globalMatch(html))
        links.append(QUrl::fromPercentEncoding(match.captured(1).toUtf8()));
    return links;
}

// The pages the install puts into a book: its index, the style sheet and the topics the
// index links to.
QSet<QString> installedPages(const QString &book)
{
    const QString help = sourceDir() + QStringLiteral("/data/help/");
    QSet<QString> pages { QStringLiteral("index.htm"), QStringLiteral("style.css") };
    for (const QString &link : pageLinks(readText(help + book + QStringLiteral("/index.htm")))) {
        // A linked topic that has no file is left out, so the index's link to it is later reported
        // as leading outside the book. Being a set, it holds a topic linked twice only once.
        if (QFileInfo::exists(help + QStringLiteral("topics/") + link))
            pages.insert(link);
    }
    return pages;
}

// Mirrors the source tree: each book has its own index, while the style sheet lies directly in
// help and the topics in one folder shared by the books.
QString pageSource(const QString &book, const QString &page)
{
    const QString help = sourceDir() + QStringLiteral("/data/help/");
    if (page == QStringLiteral("index.htm"))
        return help + book + u'/' + page;
    return help + (page == QStringLiteral("style.css") ? QString() : QStringLiteral("topics/")) + page;
}

// The book's folder has the name of the help file without its last extension. The call leaves the
// given edition applied, since gHelpFile is a global that applyEdition() sets.
QString bookOf(int edition)
{
    applyEdition(edition);
    return QFileInfo(gHelpFile).completeBaseName();
}

} // namespace

class TestHelpTipsFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!sourceDir().isEmpty(), "PARLOMAX_SOURCE_DIR is not set"); }

    // Lists for each edition the topics its windows ask for. Most editions with fax share one
    // list; editions 6 to 8 have topics of their own.
    void everyPageAWindowOpensIsInItsEditionsBook_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("topics");
        const QStringList fax { QStringLiteral("messages.htm"), QStringLiteral("send_fax.htm"),
            QStringLiteral("fax setup.htm") };
        QTest::newRow("1") << 1 << fax;
        QTest::newRow("2") << 2 << QStringList { QStringLiteral("messages.htm") };
        QTest::newRow("3") << 3 << fax;
        QTest::newRow("4") << 4 << fax;
        QTest::newRow("5") << 5 << fax;
        QTest::newRow("6") << 6
                           << QStringList { QStringLiteral("ipzodeduvuvar.htm"),
                                  QStringLiteral("videophonefirewalls.htm"), QStringLiteral("ipvideosetup.htm") };
        QTest::newRow("7") << 7
                           << QStringList { QStringLiteral("ipdialer.htm"), QStringLiteral("ipphonefirewalls.htm"),
                                  QStringLiteral("ipsetup.htm") };
        QTest::newRow("8") << 8
                           << QStringList { QStringLiteral("messages.htm"), QStringLiteral("ipphonefirewalls.htm") };
        QTest::newRow("9") << 9 << fax;
        QTest::newRow("10") << 10 << QStringList { QStringLiteral("messages.htm") };
        QTest::newRow("11") << 11 << fax;
    }

    void everyPageAWindowOpensIsInItsEditionsBook()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, topics);
        ProgramFolderFixture fixture(edition);
        const QString book = bookOf(edition);
        const QSet<QString> pages = installedPages(book);
        // Without this check a missing index would show only as a missing topic, since
        // installedPages() returns two names even for a book that does not exist.
        QVERIFY2(QFileInfo::exists(pageSource(book, QStringLiteral("index.htm"))), qPrintable(book));
        for (const QString &topic : topics)
            QVERIFY2(pages.contains(topic), qPrintable(book + u'/' + topic));
    }

    void linksStayInsideTheirBook()
    {
        QDir help(sourceDir() + QStringLiteral("/data/help"));
        const QStringList books = help.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Keeps a wrong source folder from passing: with no books found, the loop would check
        // nothing and succeed.
        QVERIFY(books.size() >= 10);
        for (const QString &book : books) {
            // The common store of topics, not a book; it is counted in the 10 above.
            if (book == QStringLiteral("topics"))
                continue;
            const QSet<QString> pages = installedPages(book);
            for (const QString &page : pages) {
                // Leaves out the style sheet, which has neither a title nor links.
                if (!page.endsWith(QStringLiteral(".htm")))
                    continue;
                const QString html = readText(pageSource(book, page));
                QVERIFY2(html.contains(QStringLiteral("<title>")), qPrintable(book + u'/' + page));
                for (const QString &link : pageLinks(html))
                    QVERIFY2(pages.contains(link), qPrintable(book + u'/' + page + QStringLiteral(" -> ") + link));
            }
        }
    }

    // The viewer's window name after ">" does not change the page.
    void aTopicWithAWindowNameOpensItsPage()
    {
        ProgramFolderFixture fixture(7);
        QCOMPARE(helpPagePath(gHelpFile, QStringLiteral("ipsetup.htm>sidewindow")),
            fixture.path(QStringLiteral("help/ombrelip/ipsetup.htm")));
    }

    void everyTipsFileReadsAsTips()
    {
        for (int edition = 1; edition <= 11; ++edition) {
            ProgramFolderFixture fixture(edition);
            // An edition may go without tips only if it is edition 3; an empty name in another one
            // fails here.
            if (gTipsFile.isEmpty()) {
                QCOMPARE(edition, 3);
                continue;
            }
            QFile file(sourceDir() + QStringLiteral("/data/tips/") + gTipsFile);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(gTipsFile));
            const QByteArray bytes = file.readAll();
            int tips = 0;
            // Split at the line feed and freed of a carriage return, so files with either line
            // ending read alike. Blank lines do not count as tips.
            for (QByteArray line : bytes.split('\n')) {
                if (line.endsWith('\r'))
                    line.chop(1);
                if (line.trimmed().isEmpty())
                    continue;
                ++tips;
                // Decoding and encoding again must give the same bytes, so a character that code
                // page 1252 cannot hold fails the test. With one byte per character, the limit
                // below is also 200 characters.
                bool ok = true;
                QCOMPARE(Cp1252::encode(Cp1252::decode(line), &ok), line);
                QVERIFY2(ok && line.size() <= 200, line.constData());
            }
            QVERIFY2(tips >= 8, qPrintable(gTipsFile));
        }
    }
};

QTEST_MAIN(TestHelpTipsFiles)
#include "tst_help_tips_files.moc"
