// The cover page previews: which cover text shows which page, the showing flags around it,
// what each page shows of the cover fields, and Escape.

#include "fax/client/cover_pages.h"
#include "support/fixture.h"

#include <QLabel>
#include <QTest>

namespace {

// Filled in while a preview is open, because the page is hidden again before ShowCoverPage
// returns. An empty window name means that no preview opened.
struct Seen {
    QString window;
    QList<qint16> flags; // con, FYI, urg while shown
    bool recipientFax = false;
    QString toFax;
    QString pages;
    bool hiddenByEscape = false;
};

// The driver keeps a reference to seen, so seen must outlive every preview shown with this driver.
template <class Window> void watch(Seen &seen)
{
    Window::setTestDriver([&seen](Window &preview) {
        seen.window = preview.objectName();
        seen.flags = { gCoverConShowing, gCoverFYIShowing, gCoverUrgShowing };
        // isVisibleTo tells whether the label itself was hidden, whatever the state of the window
        // around it.
        seen.recipientFax = preview.To_Fax->isVisibleTo(&preview);
        seen.toFax = preview.To_Fax->text();
        seen.pages = preview.Pages->text();
        QCOMPARE(preview.windowTitle(), QStringLiteral("Cover Page"));
        QTest::keyClick(&preview, Qt::Key_Escape);
        // Has to be read before the hide() below, which would make it true in any case. That
        // hide() closes a page that ignored Escape.
        seen.hiddenByEscape = preview.isHidden();
        preview.hide();
    });
}

} // namespace

class TestCoverPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears the shared cover fields, so no row starts with values left by the one before.
    void init() { resetAllGlobals(); }

    void thePreviewOfACoverText_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QList<qint16>>("flags");
        QTest::newRow("capitals") << "URGENT!"
                                  << "CoverUrg" << QList<qint16> { 0, 0, -1 };
        QTest::newRow("mixed case") << "for your INFORMATION"
                                    << "CoverFYI" << QList<qint16> { 0, -1, 0 };
        QTest::newRow("confidential") << "Confidential!"
                                      << "CoverCon" << QList<qint16> { -1, 0, 0 };
        // Case is ignored when the cover text is matched but blanks are not: one trailing blank is
        // enough for no page to open.
        QTest::newRow("a blank after") << "Urgent! "
                                       << "" << QList<qint16> {};
        QTest::newRow("a stored blank") << " "
                                        << "" << QList<qint16> {};
        QTest::newRow("no cover") << "No Coverpage"
                                  << "" << QList<qint16> {};
    }

    // The recipient's fax number is on the confidential page only; "?" pages show as such;
    // Escape hides the page and every flag is 0 afterwards.
    void thePreviewOfACoverText()
    {
        QFETCH(QString, cover);
        QFETCH(QString, window);
        Seen seen;
        // All three pages are watched, so opening the wrong one is recorded too and fails on its
        // name.
        watch<CoverCon>(seen);
        watch<CoverFYI>(seen);
        watch<CoverUrg>(seen);
        gCoverType = cover;
        gCoverToFax = QStringLiteral("555-0147");
        gCoverPages = QStringLiteral("?");
        ShowCoverPage();
        QCOMPARE(seen.window, window);
        QTEST(seen.flags, "flags");
        QCOMPARE(QList<qint16>({ gCoverConShowing, gCoverFYIShowing, gCoverUrgShowing }), QList<qint16>({ 0, 0, 0 }));
        // Without a preview the other members still have their defaults, and there is nothing to
        // compare.
        if (window.isEmpty())
            return;
        // The number is put in the label on all three pages, as the next check shows; the other
        // two only hide the label.
        QCOMPARE(seen.recipientFax, window == u"CoverCon");
        QCOMPARE(seen.toFax, QStringLiteral("555-0147"));
        QCOMPARE(seen.pages, QStringLiteral("?"));
        QVERIFY(seen.hiddenByEscape);
    }

    // Every value label shows its field unchanged; the comment box wraps.
    void theFieldsOnThePage()
    {
        // 15 characters repeated 30 times make 450, far more than one line holds.
        const QString comment = QStringLiteral("a long comment ").repeated(30);
        const std::array<std::pair<QString *, const char *>, 11> fields = { {
            { &gCoverToName, "To_Name" },
            { &gCoverToCompany, "To_Company" },
            { &gCoverToFax, "To_Fax" },
            { &gCoverFromName, "From_Name" },
            { &gCoverFromCompany, "From_Company" },
            { &gCoverFromFax, "From_Fax" },
            { &gCoverFromPhone, "From_Phone" },
            { &gCoverDateTime, "Date_Time" },
            { &gCoverPages, "Pages" },
            { &gCoverSubject, "Subject" },
            { &gCoverComments, "Comment" },
        } };
        // Outer blanks and an ampersand would reveal trimming or escaping on the way to the label.
        for (const auto &[field, name] : fields)
            *field = QStringLiteral(" %1 & co ").arg(QString::fromLatin1(name));
        // Replaces the value the loop has just set, and must come before the page is built, which
        // takes its texts from these fields.
        gCoverComments = comment;
        CoverFYI page;
        for (const auto &[field, name] : fields)
            QCOMPARE(page.findChild<QLabel *>(QString::fromLatin1(name))->text(), *field);
        QVERIFY(page.Comment->wordWrap());
        QCOMPARE(page.From_Name->font().pointSizeF(), 8.25);
        CoverUrg urgent;
        QVERIFY(urgent.From_Name->font().bold());
        QCOMPARE(urgent.From_Name->font().pointSizeF(), 9.0);
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestCoverPages)
#include "tst_cover_pages.moc"
