#pragma once
// The type codes of script nodes: actions, result branches (parent type x 100 + outcome)
// and the end node, with the caption and the tree picture of each.

#include <QString>
#include <QStringList>
#include <QtGlobal>

enum ActionType : qint16 {
    ActionAnswerPhone = 0,
    ActionHangup = 1,
    ActionPlayGreeting = 2,
    ActionGet1Digit = 3,
    ActionSupervisedTransfer = 4,
    ActionDialNumber = 5,
    ActionDelay = 7,
    ActionLeaveMessage = 8,
    ActionProcessMailbox = 9,
    ActionGetDigits = 10,
    ActionAskCheckMailbox = 11,
    ActionAskCheckPassword = 12,
    ActionDateTimeSelect = 13,
    ActionTimeStamp = 14,
    ActionRecordGreeting = 15,
    ActionSetVariableValue = 16,
    ActionChangeVariableValue = 17,
    ActionVariableSelect = 18,
    ActionLabel = 19,
    ActionGoToLabel = 20,
    ActionPlayDigits = 21,
    ActionReceiveFax = 22,
    ActionSqlQuery = 23,
    ActionModemTransfer = 24,
    ActionEnd = 9999,
};

enum BranchType : qint16 {
    BranchNoDigits = 300,
    BranchDigit1 = 301,
    BranchDigit2 = 302,
    BranchDigit3 = 303,
    BranchDigit4 = 304,
    BranchDigit5 = 305,
    BranchDigit6 = 306,
    BranchDigit7 = 307,
    BranchDigit8 = 308,
    BranchDigit9 = 309,
    BranchDigit0 = 310,
    BranchDigitStar = 311,
    BranchDigitHash = 312,
    BranchDigitInvalid = 313,
    BranchTransferAnswered = 400,
    BranchTransferNotAnswered = 401,
    BranchTransferBusy = 402,
    BranchLeaveMailboxInvalid = 800,
    BranchProcessMailboxInvalid = 900,
    BranchMailboxExists = 1100,
    BranchMailboxNotExists = 1101,
    BranchPasswordCorrect = 1200,
    BranchPasswordIncorrect = 1201,
    BranchTimeCorrect = 1300,
    BranchValueCorrect = 1800,
    BranchFaxMailboxInvalid = 2200,
    BranchModemAnswered = 2400,
    BranchModemBusy = 2401,
    BranchModemNotAnswered = 2402,
    BranchModemRejected = 2403,
};

// The caption of a type code; "<>" for a code outside the tables.
QString actionCaptionOf(qint16 type);
// The picture key of a type code; empty for a code that has no picture.
QString actionPictureKeyOf(qint16 type);
// Every picture key the tables name, each once.
QStringList actionPictureKeys();
