/*
 * Checks which editions, 1 to 11, each yes-or-no question about the program holds in. The edition
 * is global state: the test sets its code, applies the edition record, then asks the question, and
 * compares the editions that answered yes with a table.
 */
#include "core/app_state.h"
#include "core/edition_and_units.h"

#include <QTest>

namespace {

// Each question about the edition, and the editions it holds in; the switch expressions are
// those the program asks in place of a list of edition numbers.
struct EditionQuestion {
    const char *name;
    // A plain function pointer, so a lambda here cannot capture and has to read globals.
    bool (*holds)();
    QList<int> editions;
};

// Editions must be listed in ascending order, since the comparison is order-sensitive. Edition 1
// is in "one line at most" but not "one line", so its gMaxLines is below 1.
const EditionQuestion kQuestions[] = {
    { "isFaxWorkstation", isFaxWorkstation, { 1 } },
    { "isBoardEdition", isBoardEdition, { 2 } },
    { "isVoiceModemEdition", isVoiceModemEdition, { 4 } },
    { "isFaxOnlyEdition", isFaxOnlyEdition, { 5, 9 } },
    { "isIpPhoneEdition", isIpPhoneEdition, { 6, 7 } },
    { "isVideoPhoneEdition", isVideoPhoneEdition, { 6 } },
    { "isFaxServer", isFaxServer, { 9 } },
    { "isIsdnEdition", isIsdnEdition, { 10 } },
    { "isAnswerPhoneEdition", isAnswerPhoneEdition, { 11 } },
    { "isSingleLineFaxEdition", isSingleLineFaxEdition, { 5, 9, 11 } },
    { "acceptsIpLines", acceptsIpLines, { 1, 3, 5, 6, 7, 8, 9 } },
    { "no phone book", [] { return gPhoneBookEnabled != kTrue; }, { 1 } },
    { "several lines", [] { return gMaxLines > 1; }, { 2, 3, 4, 8, 10 } },
    { "one line at most", [] { return gMaxLines <= 1; }, { 1, 5, 6, 7, 9, 11 } },
    { "one line", [] { return gMaxLines == 1; }, { 5, 6, 7, 9, 11 } },
};

} // namespace

class TestEditions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs even after a failed check, which leaves the loop midway with an edition still applied.
    void cleanup() { resetAppState(); }

    void eachQuestionHoldsInItsEditions()
    {
        for (const EditionQuestion &question : kQuestions) {
            QList<int> holding;
            for (int code = 1; code <= 11; ++code) {
                gEditionCode = QString::number(code);
                applyEditionRecord();
                if (question.holds())
                    holding.append(code);
            }
            // A missing edition fails as an extra one does, and the first failure ends the test,
            // leaving later questions unasked.
            QVERIFY2(holding == question.editions, question.name);
        }
    }
};

QTEST_GUILESS_MAIN(TestEditions)
#include "tst_editions.moc"
