/*
 * Holds the program-wide globals and the fixed table of editions that fills part of them. The
 * edition code is a text that has to be in gEditionCode first; applyEditionRecord then looks up
 * its row through editionRecord and copies names, switches and limits into the globals. The paths,
 * fax settings and other mirrors are not part of the table, and here they only get their starting
 * values. resetAppState brings both groups back to those values, the edition code included.
 */
#include "core/app_state.h"

namespace {

// One-letter names keep the flag columns of the table narrow. The rows are filled by position, so
// their order must follow EditionRecord: seven flags, then the lines, then the network users.
// Edition 9 ends in 1, 25: one line and 25 network users.
constexpr qint16 T = kTrue;
constexpr qint16 F = kFalse;

// Three rows (2, 4 and 10) share this title and differ in their model line; the macro is undefined
// again after the table.
#define PRODUCT_TITLE "Parlomax Pro"

// clang-format off
constexpr EditionRecord kEditions[] = {
//  code name                  model line               settings root            help file              tips file                web address
    {1,  "Workstation",        "",                      "parlomaxworkstation",   "workstation.chm",     "workstation.tip",       "https://www.parlomax.example/workstation",
         F, F, F, F, F, T, T, 0, 0},
    {2,  PRODUCT_TITLE,        "for Dialogic Boards",   "ombreldialogic",        "ombreldialogic.chm",  "ombreldialogic.tip",    "https://www.parlomax.example/boards",
         F, T, T, T, F, F, T, 4, 0},
    {3,  "Voice & Fax",        "",                      "parlomaxfull",          "tavrik.chm",          "",                      "",
         T, T, T, T, T, F, T, 4, 0},
    {4,  PRODUCT_TITLE,        "For Voice/Fax Modems",  "ombrelmodem",           "ombrelmodem.chm",     "ombrelmodem.tip",       "https://www.parlomax.example/modems",
         T, T, T, T, T, F, F, 4, 0},
    {5,  "Fax ",               "",                      "parlomaxfax",           "fax.chm",             "fax.tip",               "https://www.parlomax.example/fax",
         T, T, F, T, T, T, T, 1, 0},
    {6,  "VideoPhone",         "",                      "parlomaxvideophone",    "ombrelip.chm",        "ombrelvideophone.tip",  "https://www.parlomax.example/videophone",
         F, T, F, T, T, T, F, 1, 0},
    {7,  "IP Phone",           "",                      "ombrelipphone",         "ombrelip.chm",        "ombrelipphone.tip",     "https://www.parlomax.example/ipphone",
         F, T, F, T, T, T, F, 1, 0},
    {8,  "Parlomax IP",        "H323 Edition",          "kelmorah323",           "tavrikip.chm",        "tavrikh323.tip",        "https://www.parlomax.example/h323",
         F, T, T, T, F, F, T, 4, 0},
    {9,  "Fax Server",         "",                      "parlomaxfaxserver",     "faxserver.chm",       "faxserver.tip",         "https://www.parlomax.example/faxserver",
         T, T, F, T, T, T, T, 1, 25},
    {10, PRODUCT_TITLE,        "for ISDN Boards",       "ombrelisdn",            "ombrelisdn.chm",      "ombrelisdn.tip",        "https://www.parlomax.example/isdn",
         F, T, T, T, F, F, T, 4, 0},
    {11, "AnswerPhone ",       "",                      "parlomaxanswerphone",   "answerphone.chm",     "answerphone.tip",       "https://www.parlomax.example/answerphone",
         T, T, T, T, T, T, T, 1, 0},
};
// clang-format on

#undef PRODUCT_TITLE

} // namespace

QString gEditionCode;
QString gEditionName;
QString gModelLine;
QString gSettingsRoot;
QString gHelpFile;
QString gTipsFile;
QString gWebAddress;

// These start switched off and at zero, so until an edition is applied no feature counts as
// enabled.
qint16 gFaxEnabled = kFalse;
qint16 gVoiceSystemEnabled = kFalse;
qint16 gVoiceMessagesEnabled = kFalse;
qint16 gPhoneBookEnabled = kFalse;
qint16 gDialerWindowEnabled = kFalse;
qint16 gEditorHidden = kFalse;
qint16 gExternalCallerIdEnabled = kFalse;
qint16 gMaxLines = 0;
qint32 gMaxNetworkUsers = 0;

QString gProgramDir;
QString gMessagesDir;

qint16 gDebugOn = 0;
// Starts at -1 and not 0, because 0 already names an external source.
qint32 gExternalCallerIdSource = -1;
qint16 gDialerPort = 0;

qint16 gFaxLogShowing = 0;
QString gFaxName;
QString gFaxCompany;
QString gFaxNumber;
QString gFaxPhone;
qint32 gFaxRetries = 0;
QString gServerName;
QString gServerPort;
QString gUserMailbox;
QString gDisconnectRemove;
QString gDefaultFaxBox;

// Searches by the code stored in the row, not by its position, so rows may be moved. The pointer
// goes into the constant table: it stays valid for the whole run and must not be deleted.
const EditionRecord *editionRecord(int code)
{
    for (const EditionRecord &row : kEditions) {
        if (row.EditionCode == code)
            return &row;
    }
    return nullptr;
}

void applyEditionRecord()
{
    // A code that is empty or not a number turns into 0, which no row carries, so it ends like an
    // unknown code. Blanks around the number do no harm: " 9 " selects edition 9.
    const EditionRecord *row = editionRecord(gEditionCode.trimmed().toInt());
    // Without a row the globals keep what they held before, be it the starting values or an
    // edition applied earlier.
    if (!row)
        return;
    // The text is taken over exactly, so the space at the end of "Fax " and "AnswerPhone " reaches
    // gEditionName too.
    gEditionName = QString::fromUtf8(row->EditionName);
    gModelLine = QString::fromUtf8(row->ModelLine);
    gSettingsRoot = QString::fromUtf8(row->SettingsRoot);
    gHelpFile = QString::fromUtf8(row->HelpFile);
    gTipsFile = QString::fromUtf8(row->TipsFile);
    gWebAddress = QString::fromUtf8(row->WebAddress);
    gFaxEnabled = row->FaxEnabled;
    gVoiceSystemEnabled = row->VoiceSystemEnabled;
    gVoiceMessagesEnabled = row->VoiceMessagesEnabled;
    gPhoneBookEnabled = row->PhoneBookEnabled;
    gDialerWindowEnabled = row->DialerWindowEnabled;
    gEditorHidden = row->EditorHidden;
    gExternalCallerIdEnabled = row->ExternalCallerIdEnabled;
    gMaxLines = row->MaxLines;
    gMaxNetworkUsers = row->MaxNetworkUsers;
}

// A global added to the header needs its line here as well, with the same value as its definition
// above. The code is cleared too, so applyEditionRecord does nothing after this until gEditionCode
// is set again.
void resetAppState()
{
    gEditionCode.clear();
    gEditionName.clear();
    gModelLine.clear();
    gSettingsRoot.clear();
    gHelpFile.clear();
    gTipsFile.clear();
    gWebAddress.clear();
    gFaxEnabled = gVoiceSystemEnabled = gVoiceMessagesEnabled = gPhoneBookEnabled = kFalse;
    gDialerWindowEnabled = gEditorHidden = gExternalCallerIdEnabled = kFalse;
    gMaxLines = 0;
    gMaxNetworkUsers = 0;
    gProgramDir.clear();
    gMessagesDir.clear();
    gDebugOn = 0;
    // Back to caller ID from the call; 0 would select the serial feed.
    gExternalCallerIdSource = -1;
    gFaxLogShowing = 0;
    gFaxName.clear();
    gFaxCompany.clear();
    gFaxNumber.clear();
    gFaxPhone.clear();
    gFaxRetries = 0;
    gServerName.clear();
    gServerPort.clear();
    gUserMailbox.clear();
    gDisconnectRemove.clear();
    gDefaultFaxBox.clear();
    gDialerPort = 0;
}
