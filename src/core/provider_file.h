#pragma once
// What a line's provider file ("telephony.ini", the port table) says about the line.

#include <QString>

// A line that carries calls over IP: a SIP user agent ("sip.tsp") or a simulated IP line
// ("h323.tsp"). Such a line offers a call once instead of ringing, and carries video.
bool isIpProviderFile(const QString &providerFile);
