#pragma once
// Program-wide state of the shell: the edition record selected at start-up, the feature
// switches and limits copied from it, the paths and the settings mirrors.

#include <QString>
#include <QtGlobal>

// Booleans of the system are 16-bit: -1 true, 0 false.
constexpr qint16 kTrue = -1;
constexpr qint16 kFalse = 0;

struct EditionRecord {
    int EditionCode;
    const char *EditionName;
    const char *ModelLine;
    const char *SettingsRoot;
    const char *HelpFile;
    const char *TipsFile;
    const char *WebAddress;
    qint16 FaxEnabled;
    qint16 VoiceSystemEnabled;
    qint16 VoiceMessagesEnabled;
    qint16 PhoneBookEnabled;
    qint16 DialerWindowEnabled;
    qint16 EditorHidden;
    qint16 ExternalCallerIdEnabled;
    qint16 MaxLines;
    qint32 MaxNetworkUsers;
};

// The row of the edition table for a code 1 to 11; nullptr for any other code.
const EditionRecord *editionRecord(int code);
// Copies the row selected by the numeric value of gEditionCode into the globals.
void applyEditionRecord();
// Puts every global of this header back to its value before start-up.
void resetAppState();

extern QString gEditionCode;
extern QString gEditionName;
extern QString gModelLine;
extern QString gSettingsRoot;
extern QString gHelpFile;
extern QString gTipsFile;
extern QString gWebAddress;

extern qint16 gFaxEnabled;
extern qint16 gVoiceSystemEnabled;
extern qint16 gVoiceMessagesEnabled;
extern qint16 gPhoneBookEnabled;
extern qint16 gDialerWindowEnabled;
extern qint16 gEditorHidden;
extern qint16 gExternalCallerIdEnabled;
extern qint16 gMaxLines;
extern qint32 gMaxNetworkUsers;

// The program folder, always ending in "/"; every path the system builds starts here.
extern QString gProgramDir;
extern QString gMessagesDir;

extern qint16 gDebugOn;
// -1: caller ID from the call; 0 or more: the external source (0 = switchboard serial feed).
extern qint32 gExternalCallerIdSource;

// Set by the main window's load.
extern qint16 gFaxLogShowing;
extern QString gFaxName;
extern QString gFaxCompany;
extern QString gFaxNumber;
extern QString gFaxPhone;
extern qint32 gFaxRetries;
// The fax server a workstation talks to (networksetup/servername, networksetup/talksock),
// as read at start-up: a change applies after the next start.
extern QString gServerName;
extern QString gServerPort;
extern QString gUserMailbox;
// Seconds cut from the end of a recording when the caller hangs up during it.
extern QString gDisconnectRemove;
extern QString gDefaultFaxBox;
// The PortIndex of the line through which the dialer window talks.
extern qint16 gDialerPort;
