/*
 * Turns the type code of a script node into its caption and its picture key, through one constant
 * table that holds actions, result branches and the end node together. The two lookups share a
 * linear search and differ in the column they return and in their answer to an unknown code. A
 * third function goes through the same table and gives the distinct picture keys. Nothing here
 * changes after start-up, so the calls need no order.
 */
#include "script/action_types.h"

namespace {

// A row ties a code to two string literals. Literals and table live as long as the program, so a
// pointer to a row stays valid and nobody has to free it.
struct TypeRow {
    qint16 code;
    const char *caption;
    const char *picture;
};

// clang-format off
constexpr TypeRow kTypes[] = {
    {ActionAnswerPhone,            "<Answer Phone>",                 "answerphone"},
    {ActionHangup,                 "<Hangup>",                       "hangup"},
    {ActionPlayGreeting,           "<Play Greeting>",                "playgreeting"},
    {ActionGet1Digit,              "<Get 1 Digit>",                  "get1digit"},
    {ActionSupervisedTransfer,     "<Supervised Transfer>",          "transfer"},
    {ActionDialNumber,             "<Dial Number>",                  "blinddial"},
    {ActionDelay,                  "<Delay>",                        "delay"},
    {ActionLeaveMessage,           "<Leave Message>",                "leavemessage"},
    {ActionProcessMailbox,         "<Process Mailbox>",              "processmailbox"},
    {ActionGetDigits,              "<Get Digits>",                   "getdigits"},
    {ActionAskCheckMailbox,        "<Ask & Check Mailbox Number>",   "askcheckmailbox"},
    {ActionAskCheckPassword,       "<Ask & Check Password>",         "askcheckpassword"},
    {ActionDateTimeSelect,         "<Date/Time Select>",             "datetimeselect"},
    {ActionTimeStamp,              "<TimeStamp>",                    "timestamp"},
    {ActionRecordGreeting,         "<Record Greeting>",              "recordgreeting"},
    {ActionSetVariableValue,       "<Set Variable Value>",           "setvariablevalue"},
    {ActionChangeVariableValue,    "<Change Variable Value>",        "changevariablevalue"},
    {ActionVariableSelect,         "<Variable Select>",              "variablevalueselect"},
    {ActionLabel,                  "<Label>",                        "label"},
    {ActionGoToLabel,              "<Go To Label>",                  "gotolabel"},
    {ActionPlayDigits,             "<Play Digits>",                  "playdigits"},
    {ActionReceiveFax,             "<Receive Fax>",                  "fax"},
    {ActionSqlQuery,               "<SQL Query>",                    "sql"},
    {ActionModemTransfer,          "<Modem Transfer>",               "transfer"},
    {ActionEnd,                    "<Hangup>",                       "hangup"},
    {BranchNoDigits,               "<IF None Digits>",               "empty"},
    {BranchDigit1,                 "<IF Digit = 1>",                 "one"},
    {BranchDigit2,                 "<IF Digit = 2>",                 "two"},
    {BranchDigit3,                 "<IF Digit = 3>",                 "three"},
    {BranchDigit4,                 "<IF Digit = 4>",                 "four"},
    {BranchDigit5,                 "<IF Digit = 5>",                 "five"},
    {BranchDigit6,                 "<IF Digit = 6>",                 "six"},
    {BranchDigit7,                 "<IF Digit = 7>",                 "seven"},
    {BranchDigit8,                 "<IF Digit = 8>",                 "eight"},
    {BranchDigit9,                 "<IF Digit = 9>",                 "nine"},
    {BranchDigit0,                 "<IF Digit = 0>",                 "zero"},
    {BranchDigitStar,              "<IF Digit = *>",                 "star"},
    {BranchDigitHash,              "<IF Digit = #>",                 "hash"},
    {BranchDigitInvalid,           "<IF Digit is invalid>",          "invalid"},
    {BranchTransferAnswered,       "<Answered>",                     "answer"},
    {BranchTransferNotAnswered,    "<Not Answered>",                 "noanswer"},
    {BranchTransferBusy,           "<Busy>",                         "busy"},
    {BranchLeaveMailboxInvalid,    "<IF Mailbox Number is Invalid>", "leaveinvalid"},
    {BranchProcessMailboxInvalid,  "<IF Mailbox Number is Invalid>", "processinvalid"},
    {BranchMailboxExists,          "<Mailbox does Exist>",           "mbok"},
    {BranchMailboxNotExists,       "<Mailbox does not Exist>",       "mbinvalid"},
    {BranchPasswordCorrect,        "<Password is Correct>",          "passok"},
    {BranchPasswordIncorrect,      "<Password is Incorrect>",        "passinvalid"},
    {BranchTimeCorrect,            "<IF Time is Correct>",           "timeok"},
    {BranchValueCorrect,           "<IF Value is Correct>",          "valueok"},
    {BranchFaxMailboxInvalid,      "<IF Mailbox Number is Invalid>", "mbinvalid"},
    {BranchModemAnswered,          "<Answered>",                     "answer"},
    {BranchModemBusy,              "<Busy>",                         "busy"},
    {BranchModemNotAnswered,       "<Not Answered>",                 "noanswer"},
    {BranchModemRejected,          "<Rejected>",                     "rejected"},
};
// clang-format on

const TypeRow *rowOf(qint16 type)
{
    // The codes have gaps (5 is followed by 7, 313 by 400), so a code cannot serve as an index and
    // the rows are searched in turn. The first match wins: a second row with the same code would
    // never be reached. For 402 the search passes the actions and the digit branches and stops at
    // the "<Busy>" row of BranchTransferBusy.
    for (const TypeRow &row : kTypes) {
        if (row.code == type)
            return &row;
    }
    // A code without a row, such as 6, ends here. Both callers test for the null pointer before
    // they read a column.
    return nullptr;
}

} // namespace

// Captions are not unique: 1 and 9999 both give "<Hangup>", and 800, 900 and 2200 share one text
// about the mailbox number. A caption therefore cannot be turned back into a type code.
QString actionCaptionOf(qint16 type)
{
    const TypeRow *row = rowOf(type);
    return row ? QString::fromLatin1(row->caption) : QStringLiteral("<>");
}

// Different codes may share a picture, as 4 and 24 share "transfer". An unknown code gives a null
// string, which isEmpty() reports as empty; unlike the caption lookup there is no visible
// substitute.
QString actionPictureKeyOf(qint16 type)
{
    const TypeRow *row = rowOf(type);
    return row ? QString::fromLatin1(row->picture) : QString();
}

// The keys come out in the order in which the table first names them, so moving rows changes the
// order of the result.
QStringList actionPictureKeys()
{
    QStringList keys;
    for (const TypeRow &row : kTypes) {
        const QString key = QString::fromLatin1(row.picture);
        // Without this test "hangup" would be listed twice, once for ActionHangup and once for
        // ActionEnd; "answer", "busy", "noanswer", "transfer" and "mbinvalid" repeat as well.
        // Searching the list for each row is cheap enough with some fifty rows.
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}
