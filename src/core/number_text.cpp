/*
 * Reads numbers out of text with one scanner, decimalLength, which only measures how far a number
 * reaches. valUtf8 converts the measured slice with decimalValue and ignores what follows it,
 * while isNumericUtf8 demands that the slice cover the whole trimmed text. The "&H" and "&O" forms
 * bypass the scanner and are known to valUtf8 alone.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace Conv {

namespace {

bool isBlank(char c)
{
    return c == ' ';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61) and yields
    // 10.
    const char lower = char(c | 0x20);
    return (lower >= 'a' && lower <= 'f') ? 10 + (lower - 'a') : -1;
}

// Stops at the first character that is no digit of the radix: "1F" in 16 gives 1 * 16 + 15 = 31,
// "18" in 8 gives 1, and no digit gives 0. Summing in a double makes long runs lose precision
// rather than wrap around.
double readRadix(std::string_view text, std::size_t pos, int radix)
{
    double result = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos]);
        if (digit < 0 || digit >= radix)
            break;
        result = result * radix + digit;
    }
    return result;
}

// Length of the decimal number that starts at pos (sign, digits, point, exponent), 0 if none.
std::size_t decimalLength(std::string_view text, std::size_t pos, bool allowInnerBlanks)
{
    const std::size_t start = pos;
    // Past the end this yields a null character, which no test below accepts, so the loops need no
    // bounds check.
    auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    if (at(pos) == '+' || at(pos) == '-')
        ++pos;
    while (allowInnerBlanks && isBlank(at(pos)))
        ++pos;
    int digits = 0;
    while (isDigit(at(pos)) || (allowInnerBlanks && isBlank(at(pos)))) {
        if (isDigit(at(pos)))
            ++digits;
        ++pos;
    }
    if (at(pos) == '.') {
        ++pos;
        for (; isDigit(at(pos)); ++pos)
            ++digits;
    }
    // A lone sign or point is no number, while ".5" and "5." are.
    if (digits == 0)
        return 0;
    // The exponent counts only with a digit in it: "2e3" has length 3, but "2e+" has length 1 and
    // reads as 2.
    if (at(pos) == 'e' || at(pos) == 'E') {
        std::size_t e = pos + 1;
        if (at(e) == '+' || at(e) == '-')
            ++e;
        if (isDigit(at(e))) {
            while (isDigit(at(e)))
                ++e;
            pos = e;
        }
    }
    return pos - start;
}

// A number as decimalLength delimits it, read in the C locale's way whatever the process
// locale; a value too large for a double is an infinity, one too small is 0.
double decimalValue(std::string_view number)
{
    std::string digits;
    for (char c : number) {
        if (!isBlank(c))
            digits += c;
    }
    const bool negative = !digits.empty() && digits.front() == '-';
    // from_chars refuses a leading plus, so the sign is taken off here and a minus is applied at
    // the end.
    if (!digits.empty() && (digits.front() == '+' || negative))
        digits.erase(0, 1);
    double value = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (status == std::errc::result_out_of_range) {
        // from_chars leaves value untouched when out of range, so the exponent's sign decides:
        // "1e-400" becomes 0 and "1e400" infinity.
        const std::size_t mark = digits.find_first_of("eE");
        const bool tiny = mark != std::string::npos && digits.compare(mark + 1, 1, "-") == 0;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (status != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    return negative ? -value : value;
}

} // namespace

double valUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && (isBlank(text[pos]) || text[pos] == '\t'))
        ++pos;
    if (pos + 1 < text.size() && text[pos] == '&') {
        const char kind = char(text[pos + 1] & ~0x20);
        if (kind == 'H')
            return readRadix(text, pos + 2, 16);
        if (kind == 'O')
            return readRadix(text, pos + 2, 8);
    }
    const std::size_t length = decimalLength(text, pos, true);
    return length == 0 ? 0 : decimalValue(text.substr(pos, length));
}

bool isNumericUtf8(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    const std::string_view trimmed = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // Inner blanks are refused here, so "1 2" is not numeric although valUtf8 reads it as 12.
    return decimalLength(trimmed, 0, false) == trimmed.size();
}

long long roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, by default to nearest with halves to even. The
    // value must fit a long long, or the cast is undefined.
    return static_cast<long long>(std::nearbyint(value));
}

} // namespace Conv
