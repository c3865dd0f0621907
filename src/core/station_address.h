#pragma once
// Whether the destination of a fax or call is another station's address rather than a number
// to dial. The fax window, the queue's dialling rules, the fax engine and the SIP fax modem
// all ask here, so a text is an address for all of them or for none.
//
// The text, blanks around it dropped, is an address when it is
//  - a URI: "sip:" (any case) and at least one more character, none of them a blank or a
//    control character ("sips:" is not: a line calls no such URI);
//  - an IPv4 address, four numbers 0-255 of 1-3 digits joined by ".", with an optional
//    ":port" (1-65535): "192.0.2.10", "192.0.2.10:5062";
//  - a host name with a letter in it: labels of letters, digits and inner "-" joined by ".",
//    either with its domain (two labels or more, the last beginning with a letter:
//    "fax.example.com") or with a ":port" ("faxbox:5062", "fax.example.com:5062").
// Anything else is a number, whatever its punctuation: "555.0166", "W5550166", "5550166." and
// ":" keep the number rules (dial punctuation dropped, the outside line and calling card put
// before it), under which the last two cannot be dialled. A bare word ("faxbox") is not an
// address: the dial modifiers and tone keys are letters too. IPv6 is not taken.

#include <QString>

namespace StationAddress {

bool isAddress(const QString &text);

// The characters an address or URI is typed with: the ASCII letters and digits and
// ". : @ - _ ; = % + ~".
bool isAddressCharacter(QChar c);

} // namespace StationAddress
