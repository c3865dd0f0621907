#pragma once
// The edition checks and the screen unit that many windows share, each defined once.
//
// Code outside core asks what the edition offers: an `EditionRecord` switch (the g... globals)
// where one says exactly that, else one of the named questions below. Edition numbers stay here.

#include "core/app_state.h"
#include "core/conversions.h"

#include <algorithm>
#include <initializer_list>

// Positions and sizes given in twips become pixels at this factor.
inline constexpr int kTwipsPerPixel = 15;

// The numeric value of gEditionCode (it is held as text).
inline int editionCode()
{
    return int(Conv::val(gEditionCode));
}

inline bool isEdition(int code)
{
    return editionCode() == code;
}

inline bool editionIn(std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), editionCode()) != codes.end();
}

// The fax workstation: no lines of its own; it hands its faxes to a fax server.
inline bool isFaxWorkstation()
{
    return isEdition(1);
}

// The telephony-board edition: its lines are slots of a voice board.
inline bool isBoardEdition()
{
    return isEdition(2);
}

// The voice/fax-modem edition: voice and fax share the modem lines.
inline bool isVoiceModemEdition()
{
    return isEdition(4);
}

// The fax and fax-server editions: their one line serves faxes only.
inline bool isFaxOnlyEdition()
{
    return editionIn({ 5, 9 });
}

// The video-phone and IP-phone editions: the dialer window is a phone on one IP line.
inline bool isIpPhoneEdition()
{
    return editionIn({ 6, 7 });
}

// The IP phone that also carries video.
inline bool isVideoPhoneEdition()
{
    return isEdition(6);
}

// The fax server: it accepts workstation connections.
inline bool isFaxServer()
{
    return gMaxNetworkUsers > 0;
}

// The ISDN-board edition: its lines are ISDN adapters.
inline bool isIsdnEdition()
{
    return isEdition(10);
}

// The answerphone: one line that answers calls, takes messages and sends and receives faxes.
inline bool isAnswerPhoneEdition()
{
    return isEdition(11);
}

// The single-line editions whose line also carries the faxes: they fax on the line's own device.
inline bool isSingleLineFaxEdition()
{
    return isFaxOnlyEdition() || isAnswerPhoneEdition();
}

// Whether a line may be an IP address: not in the board, modem, ISDN and answerphone editions.
inline bool acceptsIpLines()
{
    return !isBoardEdition() && !isVoiceModemEdition() && !isIsdnEdition() && !isAnswerPhoneEdition();
}
