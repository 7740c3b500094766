/*
 * Both functions take the shortest round-trip scientific form that to_chars gives and rewrite it,
 * after special() has turned NaN and the infinities into fixed words. format_plain moves the
 * decimal point by the exponent; format_sci keeps the mantissa and trims the exponent.
 */
#include "core/format.hpp"

#include <charconv>
#include <cmath>

namespace qv {

namespace {
bool special(double v, std::string& out) {
    if (std::isnan(v)) {
        out = "NaN";
        return true;
    }
    if (std::isinf(v)) {
        out = v < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}
}  // namespace

std::string format_plain(double v) {
    std::string out;
    if (special(v, out)) return out;
    // The shortest digits that read back, then placed positionally: fixed notation of
    // to_chars would print the exact binary value of large numbers (1e23 as
    // 99999999999999991611392) instead of the shortest form (100000000000000000000000).
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string s(buf, r.ptr);
    const auto e = s.find('e');
    const bool negative = s[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    const int exponent = std::stoi(s.substr(e + 1));
    // For 1234.5, to_chars gives "1.2345e+03", so digits is "12345", point is 4 and the last
    // branch prints "1234" + "." + "5".
    const int point = exponent + 1;  // digits before the decimal point
    const int n = static_cast<int>(digits.size());
    if (negative) out += '-';
    // For 1e-7, point is -6: "0." then six zeros then "1" gives 0.0000001.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<size_t>(point - n), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += digits.substr(static_cast<size_t>(point));
    }
    return out;
}

std::string format_sci(double v) {
    std::string out;
    if (special(v, out)) return out;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    const auto e = s.find('e');
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    bool negative = false;
    size_t i = 0;
    if (i < exponent.size() && (exponent[i] == '+' || exponent[i] == '-')) negative = exponent[i++] == '-';
    while (i + 1 < exponent.size() && exponent[i] == '0') ++i;
    return mantissa + "e" + (negative ? "-" : "") + exponent.substr(i);
}

}  // namespace qv
