#pragma once
// The keys a fax number box takes: the digits, "!", "#", "*", ",", "-" and Backspace. Other
// typed characters are dropped; moves and commands, which type nothing, pass.

class QWidget;

namespace FaxNumberKeys {

// Filters the box's keys from now on; an editable drop-down box is filtered together with
// its editor, which gets the keys typed into the box.
void guard(QWidget *box);

} // namespace FaxNumberKeys
