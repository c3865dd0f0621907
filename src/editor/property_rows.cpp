/*
 * Answers from one fixed table which property rows an action type has and how each is shown,
 * corrected, checked and stored. The table is built on first use and then kept, so the row
 * pointers handed out stay valid while the program runs. For a panel, rowsFor picks the rows a
 * record shows, correct may change a slot, and shownValue then gives the text. For a typed value,
 * find gets the row by its label and edit checks the text and returns what to store, leaving the
 * record to the caller.
 */
#include "editor/property_rows.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"

namespace PropertyRows {

namespace {

using D = Display;
using P = Present;

Row clickRow(
    qint16 type, const char *label, int slot, Present present = P::Always, int testSlot = 0, const char *word = nullptr)
{
    Row row { type, label, slot };
    row.click = true;
    row.present = present;
    row.testSlot = testSlot;
    row.word = word;
    return row;
}

// Uses slot 0 because the row stands for a button and holds no slot: shownValue returns its fixed
// text without reading Param, and correct turns away slots below 1.
Row pressButton(
    qint16 type, const char *label, Present present = P::Always, int testSlot = 0, const char *word = nullptr)
{
    Row row = clickRow(type, label, 0, present, testSlot, word);
    row.display = D::PressButton;
    return row;
}

// An in-place row that stores the text as typed.
Row typed(qint16 type, const char *label, int slot)
{
    return Row { type, label, slot };
}

// The range checks NoAnswerTime, SilenceSeconds and TimesToPlay need message2 as well: refusal
// turns a missing message into an empty text, which edit takes as accepted.
Row checked(qint16 type, const char *label, int slot, Check check, const char *message, const char *message2 = nullptr)
{
    Row row { type, label, slot };
    row.check = check;
    row.message = message;
    row.message2 = message2;
    return row;
}

// Like the two helpers below, takes the row by value and returns the changed copy, so the calls
// can be nested inside one table entry. showsWritten decides whether the value item follows the
// stored form or keeps the typed text.
Row withWritten(Row row, Written written, bool showsWritten = false)
{
    row.written = written;
    row.showsWritten = showsWritten;
    return row;
}

Row withDisplay(Row row, Display display)
{
    row.display = display;
    return row;
}

Row withCorrection(Row row, Correction correction)
{
    row.correction = correction;
    return row;
}

// The mailbox type of slot typeSlot labels the slot after it.
QList<Row> mailboxRows(qint16 type, int typeSlot)
{
    return {
        clickRow(type, "Mailbox Type", typeSlot),
        clickRow(type, "Mailbox Number", typeSlot + 1, P::FieldIs, typeSlot, "fixed"),
        clickRow(type, "Variable Name", typeSlot + 1, P::FieldIsNot, typeSlot, "fixed"),
    };
}

// The order of the entries within a type is the panel order, since rowsFor keeps it. Labels must
// stay unique within a type, even for rows that are not shown together, because find ignores the
// conditions and returns the first match. The slots of variable names are repeated in
// namedVariable, so moving one means changing both places.
QList<Row> buildTable()
{
    QList<Row> rows;
    // Answer Phone, the root.
    rows << checked(0, "Number of Rings", 1, Check::Numeric, "Number of Rings must be numerical")
         << pressButton(0, "External Caller ID", P::ExternalCallerIdFromSwitchboard);
    // Play Greeting: the greeting type chooses the rows between it and "Terminate on Digit".
    rows << clickRow(2, "Greeting Type", 1) << clickRow(2, "Variable Name", 2, P::FieldIs, 1, "variable")
         << clickRow(2, "Variable Type", 3, P::FieldIs, 1, "variable")
         << clickRow(2, "Default Greeting", 9, P::FieldIs, 1, "variable")
         << clickRow(2, "File Name", 2, P::FieldIs, 1, "file")
         << clickRow(2, "Mailbox Number", 2, P::FieldIs, 1, "mailbox")
         << pressButton(2, "Settings", P::FieldIs, 1, "text to speech") << clickRow(2, "Terminate on Digit", 4);
    // Get 1 Digit.
    rows << clickRow(3, "Greeting Name", 1) << clickRow(3, "Invalid Greeting Name", 2)
         << checked(3, "No. of retries", 3, Check::Numeric, "Number of retries must be numerical")
         << withWritten(withDisplay(typed(3, "Secs. to wait after playing greeting", 5), D::NumberForm),
                Written::AtMostThirty, true);
    // Supervised Transfer.
    rows << typed(4, "Number to Dial", 1)
         << withCorrection(withWritten(checked(4, "No Answer Time(Secs)", 4, Check::NoAnswerTime,
                                           "Min. no answer time is 5 seconds", "Max no answer time is 50 seconds"),
                               Written::NumberForm),
                Correction::AtLeastFive);
    // Dial Number.
    rows << typed(5, "Number to Dial", 1);
    // Delay.
    rows << checked(7, "Seconds Delay", 1, Check::Numeric, "Seconds Delay must be numerical");
    // Leave Message.
    rows << clickRow(8, "Play Mailbox Greeting", 1)
         << checked(8, "Message Length", 2, Check::Numeric, "Maximum Message Length must be numerical");
    rows << mailboxRows(8, 3);
    rows << withCorrection(clickRow(8, "Play Options", 5), Correction::EmptyToNo)
         << withDisplay(checked(8, "Silence Detection(Seconds)", 6, Check::SilenceSeconds,
                            "Silence detection should be at least 3 seconds. Set to 0 to disable",
                            "Silence detection cannot be more than 10 seconds"),
                D::NumberForm)
         << clickRow(8, "Concatenate Messages", 7);
    // Process Mailbox.
    rows << mailboxRows(9, 1);
    // Get Digits.
    rows << checked(10, "Number of Digits", 1, Check::Numeric, "Number of Digits must be numerical")
         << clickRow(10, "Variable Name", 2);
    // Ask & Check Mailbox Number.
    rows << clickRow(11, "Greeting Name", 1) << clickRow(11, "Variable Name", 2);
    // Ask & Check Password.
    rows << clickRow(12, "Greeting Name", 1);
    rows << mailboxRows(12, 2);
    // Date/Time Select.
    rows << withDisplay(clickRow(13, "On Days", 1), D::DayList)
         << withWritten(checked(13, "Between", 2, Check::Time, "Between Time must be in 24 hours format"),
                Written::TimeForm, true)
         << withWritten(checked(13, "And Between", 3, Check::Time, "And Between Time must be in 24 hours format"),
                Written::TimeForm, true);
    // TimeStamp.
    rows << clickRow(14, "Variable Name", 1) << clickRow(14, "File Type", 2);
    // Record Greeting.
    rows << clickRow(15, "File Type", 1) << clickRow(15, "Greeting Name", 2, P::FieldIs, 1, "file")
         << clickRow(15, "Variable Name", 2, P::FieldIsNot, 1, "file");
    // Set, Change and Select Variable Value.
    rows << withWritten(typed(16, "Set to Value", 1), Written::Trimmed) << clickRow(16, "Variable Name", 2);
    rows << withWritten(checked(17, "Change with Value", 1, Check::Numeric, "Value for Incr./Decr. must be numerical"),
        Written::Trimmed)
         << clickRow(17, "Variable Name", 2);
    rows << withWritten(typed(18, "Value Between", 1), Written::Trimmed)
         << withWritten(typed(18, "And Between", 2), Written::Trimmed) << clickRow(18, "Variable Name", 3);
    // Label and Go To Label.
    rows << checked(
        19, "Label Name", 1, Check::UniqueLabel, "The Name of Label must be at least 1 character and be unique");
    rows << clickRow(20, "Label Name", 1);
    // Play Digits.
    rows << clickRow(21, "No Digits Greeting Name", 1) << clickRow(21, "Variable Name", 2)
         << typed(21, "Pause After Each x Chars", 3) << typed(21, "Seconds Pause", 4);
    // Receive Fax.
    rows << mailboxRows(22, 1);
    // SQL Query.
    rows << pressButton(23, "Settings");
    // Modem Transfer.
    rows << typed(24, "Number to Dial", 1) << typed(24, "On Busy/No Answer/Rejected Dial", 2)
         << clickRow(24, "Message to Play", 3)
         << checked(24, "Number of Times to Play", 4, Check::TimesToPlay,
                "Number of Times to play the Message must be numerical",
                "Number of Times to play the Message must be between 1 and 20");
    return rows;
}

const QList<Row> &table()
{
    // Filled on the first call. The list must not change afterwards, because rowsFor and find hand
    // out pointers into it.
    static const QList<Row> rows = buildTable();
    return rows;
}

// Compares the whole text, case included: "File" in the test slot is not "file". The tested slot
// is in the same record, so an edit of a type slot changes which rows the next rowsFor returns.
bool isPresent(const Row &row, const ScriptAction &record)
{
    switch (row.present) {
    case P::Always:
        return true;
    case P::FieldIs:
        return record.Param[row.testSlot] == QLatin1String(row.word);
    case P::FieldIsNot:
        return record.Param[row.testSlot] != QLatin1String(row.word);
    case P::ExternalCallerIdFromSwitchboard:
        return gExternalCallerIdSource == 0;
    }
    return false;
}

// The first refusal of the row's checks; empty when the text passes.
QString refusal(const Row &row, const QString &text, const QStringList &otherLabels)
{
    const double number = Conv::val(text);
    const QString first = QString::fromLatin1(row.message ? row.message : "");
    const QString second = QString::fromLatin1(row.message2 ? row.message2 : "");
    switch (row.check) {
    case Check::None:
        return {};
    case Check::Numeric:
        return Conv::isNumeric(text) ? QString() : first;
    case Check::NoAnswerTime:
        // Both ends are allowed: "5" and "50" pass, "4" gets the first message and "51" the
        // second.
        if (number < 5)
            return first;
        return number > 50 ? second : QString();
    case Check::SilenceSeconds:
        // 0 is exempt from the lower bound because it turns the detection off: 0, 3 and 10 pass, 2
        // gets the first message and 11 the second.
        if (number != 0 && number < 3)
            return first;
        return number > 10 ? second : QString();
    case Check::TimesToPlay:
        if (!Conv::isNumeric(text))
            return first;
        return number < 1 || number > 20 ? second : QString();
    case Check::Time:
        return NormaliseTime(text).isEmpty() ? first : QString();
    case Check::UniqueLabel: {
        // Only the typed name is trimmed; the other names are compared as given. The caller has to
        // leave out the edited action's own name, or an unchanged label would count as a
        // duplicate.
        const QString name = Conv::trimBlanks(text);
        return name.isEmpty() || otherLabels.contains(name) ? first : QString();
    }
    }
    return {};
}

QString writtenText(Written written, const QString &text)
{
    switch (written) {
    case Written::AsEntered:
        return text;
    case Written::Trimmed:
        return Conv::trimBlanks(text);
    case Written::NumberForm:
        return Conv::numberForm(text);
    case Written::AtMostThirty:
        // Caps the number instead of refusing it: "45" is stored as "30", while 30 and below go
        // through numberForm.
        return Conv::val(text) > 30 ? QStringLiteral("30") : Conv::numberForm(text);
    case Written::TimeForm:
        return NormaliseTime(text);
    }
    return text;
}

} // namespace

QList<const Row *> rowsFor(const ScriptAction &record)
{
    QList<const Row *> rows;
    for (const Row &row : table()) {
        if (row.type == record.Type && isPresent(row, record))
            rows.append(&row);
    }
    return rows;
}

const Row *find(qint16 type, const QString &label)
{
    for (const Row &row : table()) {
        if (row.type == type && label == QLatin1String(row.label))
            return &row;
    }
    return nullptr;
}

// Digits count from Sunday as 1 and other characters are dropped: "17" gives "Sun,Sat," with the
// trailing comma kept. The order and repeats of the digits carry over.
QString dayList(const QString &digits)
{
    static const char *const days[] = { "Sun,", "Mon,", "Tue,", "Wed,", "Thu,", "Fri,", "Sat," };
    QString list;
    for (const QChar digit : digits) {
        if (digit >= u'1' && digit <= u'7')
            list += QLatin1String(days[digit.unicode() - u'1']);
    }
    return list;
}

QString shownValue(const Row &row, const ScriptAction &record)
{
    switch (row.display) {
    case Display::AsStored:
        return record.Param[row.slot];
    case Display::NumberForm:
        return Conv::numberForm(record.Param[row.slot]);
    case Display::PressButton:
        return QStringLiteral("Press Button");
    case Display::DayList:
        return dayList(record.Param[row.slot]);
    }
    return {};
}

bool correct(const Row &row, ScriptAction &record)
{
    // A row without a field (slot 0) has nothing to correct.
    if (row.correction == Correction::None || row.slot < 1)
        return false;
    QString &field = record.Param[row.slot];
    switch (row.correction) {
    case Correction::None:
        return false;
    case Correction::AtLeastFive:
        // "3" becomes "5", while "5" and "12" stay as they are and report no change.
        if (Conv::val(field) >= 5)
            return false;
        field = QStringLiteral("5");
        return true;
    case Correction::EmptyToNo:
        if (!field.isEmpty())
            return false;
        field = QStringLiteral("no");
        return true;
    }
    return false;
}

// Keeps its own list of slots, because the row table does not mark which slots hold a variable.
// Type 23 shows only a button in the panel, yet its slot 4 is listed here.
QString namedVariable(const ScriptAction &record)
{
    struct Release {
        qint16 type;
        int modeSlot; // 0: always
        int slot;
    };
    static constexpr Release releases[] = {
        { 2, 1, 2 },
        { 8, 3, 4 },
        { 9, 1, 2 },
        { 10, 0, 2 },
        { 11, 0, 2 },
        { 12, 2, 3 },
        { 14, 0, 1 },
        { 15, 1, 2 },
        { 16, 0, 2 },
        { 17, 0, 2 },
        { 18, 0, 3 },
        { 21, 0, 2 },
        { 22, 1, 2 },
        { 23, 0, 4 },
    };
    for (const Release &release : releases) {
        if (release.type != record.Type)
            continue;
        // The mode must read exactly "variable", which is stricter than the mailbox rows: with
        // type 9 and an empty slot 1 the panel shows "Variable Name", yet no variable is named
        // here.
        if (release.modeSlot != 0 && record.Param[release.modeSlot] != u"variable")
            return {};
        return record.Param[release.slot];
    }
    return {};
}

// A refused text returns at once with written and shown left empty, so the caller has to look at
// refusal before using either of them.
EditResult edit(const Row &row, const QString &newText, const QStringList &otherLabels)
{
    EditResult result;
    result.refusal = refusal(row, newText, otherLabels);
    if (!result.refusal.isEmpty())
        return result;
    result.written = writtenText(row.written, newText);
    // For type 16 a value typed with blanks around it is stored trimmed but shown as typed; for
    // type 3 a wait of "45" is both stored and shown as "30".
    result.shown = row.showsWritten ? result.written : newText;
    return result;
}

} // namespace PropertyRows
