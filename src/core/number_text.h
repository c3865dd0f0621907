#pragma once
// How the system reads numbers in texts, on UTF-8 bytes and without Qt, so that tools
// which link no Qt read them the same way. Only the ASCII digits are digits.

#include <string_view>

namespace Conv {

// The number at the start of a text: blanks and tabs skipped, an optional sign, digits
// (blanks between them are passed over) and one decimal point, an optional exponent;
// "&H" hexadecimal and "&O" octal; 0 when none.
double valUtf8(std::string_view text);
// True when the whole text, outer blanks allowed, reads as one number.
bool isNumericUtf8(std::string_view text);
// Nearest whole number, a half going to the even one (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
long long roundHalfEven(double value);

} // namespace Conv
