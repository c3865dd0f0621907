#include "core/app_state.h"
#include "core/routines.h"
#include "fax/client/fax_email.h"
#include "fax/client/sendfax_1.h"
#include "support/fixture.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

const QByteArray kBoundaryLine("------=_Nextpart_000_111_222_333.B01");

// A fax of these rows, with a subject and two lines of comments.
std::unique_ptr<Sendfax_1> faxOf(const QStringList &rows)
{
    auto window = std::make_unique<Sendfax_1>();
    window->LoadFax();
    window->FaxSubject->setText(QStringLiteral("Order €5"));
    window->setCommentsText(QStringLiteral("first\nsecond"));
    for (const QString &row : rows) {
        if (row == u"Cover Page")
            window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        else
            window->AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { row }));
    }
    return window;
}

void email(Sendfax_1 &window)
{
    window.Toolbar1->findChild<QAction *>(QStringLiteral("email"))->trigger();
}

QByteArray pageBytes(int seed, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

// A message read as a mail program reads it: a header field ends at CR, LF or CR LF, and
// every body line that starts with "--" and the boundary begins a part.
struct ReadMessage {
    struct Part {
        QHash<QString, QByteArray> headers; // by lower-case name
        QByteArray body; // decoded when its transfer encoding is base64
    };
    QStringList headerNames;
    QHash<QString, QByteArray> headers;
    QList<Part> parts;
};

QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// The header fields from `at` up to the empty line, which `at` is left after.
QList<std::pair<QByteArray, QByteArray>> headerFields(const QList<QByteArray> &lines, qsizetype &at)
{
    QList<std::pair<QByteArray, QByteArray>> fields;
    for (; at < lines.size() && !lines[at].isEmpty(); ++at) {
        const QByteArray &line = lines[at];
        if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.isEmpty()) {
            fields.last().second += line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        fields.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    ++at;
    return fields;
}

ReadMessage readMessage(const QByteArray &text)
{
    ReadMessage message;
    const QList<QByteArray> lines = linesOf(text);
    qsizetype at = 0;
    for (const auto &[name, value] : headerFields(lines, at)) {
        message.headerNames << QString::fromLatin1(name);
        message.headers.insert(QString::fromLatin1(name).toLower(), value);
    }
    const QByteArray delimiter = "--" + kBoundaryLine.mid(2);
    ReadMessage::Part *part = nullptr;
    QList<QByteArray> bodyLines;
    const auto finish = [&] {
        if (!part)
            return;
        const QByteArray body = bodyLines.join("\r\n");
        part->body = part->headers.value(QStringLiteral("content-transfer-encoding")) == "base64"
            ? QByteArray::fromBase64(body)
            : body;
    };
    for (; at < lines.size(); ++at) {
        if (lines[at].startsWith(kBoundaryLine)) {
            finish();
            if (lines[at].startsWith(kBoundaryLine + "--"))
                return message;
            part = &message.parts.emplaceBack();
            ++at;
            for (const auto &[name, value] : headerFields(lines, at))
                part->headers.insert(QString::fromLatin1(name).toLower(), value);
            --at;
            bodyLines.clear();
            continue;
        }
        if (part)
            bodyLines << lines[at];
    }
    finish();
    return message;
}

QStringList messagesIn(const ProgramFolderFixture &fixture)
{
    return QDir(fixture.path(QStringLiteral("temp"))).entryList({ QStringLiteral("*.eml") }, QDir::AllEntries);
}

} // namespace

class TestFaxEmail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cover page and two page files: the message is the layout line for line, the cover
    // is not in it, each page's base64 lines hold at most 76 characters and decode to the page,
    // and the desktop is asked to open the message.
    void messageOfTwoPages()
    {
        ProgramFolderFixture fixture(4);
        QStringList opened;
        setUrlOpener([&opened](const QString &url) { opened << url; });
        const QByteArray big = pageBytes(1, 200);
        const QByteArray small = pageBytes(2, 3);
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), big);
        fixture.writeFile(QStringLiteral("faxout/zrf1.tif"), small);
        const auto window = faxOf({ "Cover Page", fixture.path(QStringLiteral("faxout/zrf0.tif")),
            fixture.path(QStringLiteral("faxout/zrf1.tif")) });
        email(*window);

        const QByteArray bigBase64 = big.toBase64();
        const QByteArray expected = "Subject: Order ?5\r\n"
                                    "X-Mailer: Parlomax Mailer version 1.0.0Protected by copyright laws.\r\n"
                                    "Mime-Version: 1.0\r\n"
                                    "X-Unsent: 1\r\n"
                                    "Content-Type: multipart/mixed; boundary=\"----=_Nextpart_000_111_222_333.B01\"\r\n"
                                    "Content-Transfer-Encoding: 7bit\r\n"
                                    "\r\n"
                                    "This is a multipart message in MIME-format\r\n"
                                    "\r\n"
            + kBoundaryLine
            + "\r\n"
              "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "\r\n"
              "first\r\nsecond\r\n"
              "\r\n"
            + kBoundaryLine
            + "\r\n"
              "Content-Type: image/tif; name=\"zrf0.tif\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"zrf0.tif\"\r\n"
              "\r\n"
            + bigBase64.left(76) + "\r\n" + bigBase64.mid(76, 76) + "\r\n" + bigBase64.mid(152, 76) + "\r\n"
            + bigBase64.mid(228) + "\r\n" + kBoundaryLine
            + "\r\n"
              "Content-Type: image/tif; name=\"zrf1.tif\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"zrf1.tif\"\r\n"
              "\r\n"
            + small.toBase64() + "\r\n" + kBoundaryLine + "--\r\n";
        QCOMPARE(fixture.readFile(QStringLiteral("temp/1.eml")), expected);
        QCOMPARE(bigBase64.size(), 268); // four lines, the last one short
        QCOMPARE(opened, QStringList({ QUrl::fromLocalFile(fixture.path(QStringLiteral("temp/1.eml"))).toString() }));
        QVERIFY(!QFileInfo::exists(fixture.path(QStringLiteral("temp/zr2.tmp"))));
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // The checks come before anything is deleted or written: a page that is gone, one that
    // cannot be copied for the read test, and a fax of only its cover page.
    void checksFirst()
    {
        struct Case {
            const char *name;
            QStringList rows;
            QString message;
        };
        ProgramFolderFixture fixture(4);
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), "II* page");
        const QString present = fixture.path(QStringLiteral("faxout/zrf0.tif"));
        const QString gone = fixture.path(QStringLiteral("faxout/zrf9.tif"));
        const QList<Case> cases = {
            { "page gone", { "Cover Page", present, gone }, gone + " does not exist" },
            { "cover page only", { "Cover Page" }, "You cannot email a coverpage, you can only send attachments" },
        };
        QStringList opened;
        setUrlOpener([&opened](const QString &url) { opened << url; });
        fixture.writeFile(QStringLiteral("temp/3.eml"), "earlier");
        for (const Case &test : cases) {
            Msg::Hook::clear();
            email(*faxOf(test.rows));
            QCOMPARE(Msg::Hook::shownTexts(), QStringList({ test.message }));
        }
        // A read test copy that cannot be made, as when a viewer holds the page.
        QFile::remove(fixture.path(QStringLiteral("temp/temout.tif")));
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("temp/temout.tif"))));
        Msg::Hook::clear();
        email(*faxOf({ present }));
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "Please close your document Viewer Program and try again as " + present
                + " is currently showing as in use" }));
        QCOMPARE(messagesIn(fixture), QStringList({ "3.eml" }));
        QVERIFY(opened.isEmpty());
    }

    // Earlier unsent messages are deleted first, so the new one is normally 1.eml; a name
    // that stays taken is passed over; with all 10,000 taken the user is told to clear them.
    void messageNumbers()
    {
        ProgramFolderFixture fixture(4);
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), "II* page");
        const QStringList rows { fixture.path(QStringLiteral("faxout/zrf0.tif")) };
        fixture.writeFile(QStringLiteral("temp/7.eml"), "earlier");
        email(*faxOf(rows));
        QCOMPARE(messagesIn(fixture), QStringList({ "1.eml" }));

        // Directories stand for messages that cannot be deleted.
        QDir temp(fixture.path(QStringLiteral("temp")));
        QVERIFY(QFile::remove(temp.filePath(QStringLiteral("1.eml"))));
        QVERIFY(temp.mkdir(QStringLiteral("1.eml")));
        email(*faxOf(rows));
        QCOMPARE(messagesIn(fixture), QStringList({ "1.eml", "2.eml" }));
        QVERIFY(QFileInfo(temp.filePath(QStringLiteral("2.eml"))).isFile());

        // Links that lead nowhere are no regular files either, and quicker to make by thousands.
        QVERIFY(QFile::remove(temp.filePath(QStringLiteral("2.eml"))));
        for (int i = 2; i <= 10000; ++i)
            QVERIFY(QFile::link(QStringLiteral("nowhere"), temp.filePath(QStringLiteral("%1.eml").arg(i))));
        gModelLine = QStringLiteral("  Fax Pro  ");
        Msg::Hook::clear();
        email(*faxOf(rows));
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "Please clear the temp directory of eml files. Currently you cannot send emails from "
                + gEditionName + "Fax Pro" }));
        QVERIFY(!gEditionName.isEmpty());
    }

    // A page that can no longer be read gives an empty part, never the previous page's text.
    // A subject with a lone CR and a comments line equal to the boundary line: the message
    // still holds its own header fields, its text and one part per page, read back as a mail
    // program reads it.
    void controlCharactersAndABoundaryLineStayInTheirPlace()
    {
        ProgramFolderFixture fixture(4);
        const QByteArray page = pageBytes(3, 90);
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), page);
        const auto window = faxOf({ fixture.path(QStringLiteral("faxout/zrf0.tif")) });
        window->FaxSubject->setText(QStringLiteral("Order 7\rBcc: eve@example.com\n\x01X"));
        const QString comments = QStringLiteral("first\n") + QString::fromLatin1(kBoundaryLine)
            + QStringLiteral("\nContent-Type: image/tif\n\nsecond");
        window->setCommentsText(comments);
        email(*window);

        const ReadMessage message = readMessage(fixture.readFile(QStringLiteral("temp/1.eml")));
        QCOMPARE(message.headerNames,
            QStringList(
                { "Subject", "X-Mailer", "Mime-Version", "X-Unsent", "Content-Type", "Content-Transfer-Encoding" }));
        QCOMPARE(message.headers.value(QStringLiteral("subject")), QByteArray("Order 7Bcc: eve@example.comX"));
        QCOMPARE(message.parts.size(), 2);
        QCOMPARE(message.parts[0].headers.value(QStringLiteral("content-type")),
            QByteArray("text/plain; charset=\"iso-8859-1\""));
        QCOMPARE(message.parts[0].body, window->commentsText().toLatin1());
        QVERIFY(message.parts[0].body.contains(kBoundaryLine));
        QCOMPARE(message.parts[1].headers.value(QStringLiteral("content-disposition")),
            QByteArray("attachment; filename=\"zrf0.tif\""));
        QCOMPARE(message.parts[1].body, page);
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // Pages read in blocks: one empty, one of a single whole line, one that ends where a
    // block ends, one a byte past it and one of several blocks with a short last line. Each
    // part is the page's base64 in lines of 76 joined by CR LF, and nothing else.
    void pagesOfEverySizeKeepTheirLines()
    {
        ProgramFolderFixture fixture(4);
        const QString temp = fixture.path(QStringLiteral("temp/"));
        QDir().mkpath(temp);
        const QList<int> sizes { 0, 57, 57 * 1024, 57 * 1024 + 1, 3 * 57 * 1024 + 100 };
        QStringList pages;
        QByteArray expected;
        for (int i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("faxout/zrf%1.tif").arg(i);
            const QByteArray page = pageBytes(i, sizes[i]);
            fixture.writeFile(name, page);
            pages << fixture.path(name);
            QList<QByteArray> lines;
            const QByteArray encoded = page.toBase64();
            for (qsizetype at = 0; at < encoded.size(); at += 76)
                lines << encoded.mid(at, 76);
            expected += FaxEmail::partHead(fixture.path(name)) + lines.join("\r\n") + "\r\n";
        }
        QVERIFY(FaxEmail::writeMessage(temp + "1.eml", QStringLiteral("s"), QStringLiteral("c"), pages));
        QCOMPARE(fixture.readFile(QStringLiteral("temp/1.eml")),
            FaxEmail::head(QStringLiteral("s"), QStringLiteral("c")) + expected + FaxEmail::closing());
    }

    void unreadablePage()
    {
        ProgramFolderFixture fixture(4);
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), "II* page");
        const QString temp = fixture.path(QStringLiteral("temp/"));
        QDir().mkpath(temp);
        QVERIFY(FaxEmail::writeMessage(temp + "1.eml", QString(), QString(),
            { fixture.path(QStringLiteral("faxout/zrf0.tif")), fixture.path(QStringLiteral("faxout/gone.tif")) }));
        const QByteArray message = fixture.readFile(QStringLiteral("temp/1.eml"));
        QCOMPARE(message.count(QByteArray("II* page").toBase64()), 1);
        QVERIFY(message.endsWith("filename=\"gone.tif\"\r\n\r\n\r\n" + kBoundaryLine + "--\r\n"));
    }
};

QTEST_MAIN(TestFaxEmail)
#include "tst_fax_email.moc"
