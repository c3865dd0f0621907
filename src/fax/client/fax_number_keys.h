#pragma once
// The keys a fax number box takes: those that leave in it a fax number (the digits, "!", "#",
// "*", "," and "-") or the beginning of a station's address (core/station_address.h) as it is
// typed: an IPv4 address with its port, or a host name or URI that begins with a letter (a
// host name that begins with a digit is written as a "sip:" URI). And Backspace. Other typed
// characters are dropped; moves and commands, which type nothing, pass.

#include <QString>

class QWidget;

namespace FaxNumberKeys {

// Filters the box's keys from now on; an editable drop-down box is filtered together with
// its editor, which gets the keys typed into the box.
void guard(QWidget *box);

// Whether the box's text may be queued: a station's address, or any text without a letter,
// ":" or "@" (a number, also one from the phone book or the history written with blanks or
// dots), which the queue dials by the number rules.
bool isFaxDestination(const QString &text);

} // namespace FaxNumberKeys
