// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysUtils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace {

// NOLINTNEXTLINE(readability-function-cognitive-complexity): a scanner, clearest as one pass over the text
bool parseInteger(const QString& s, int64_t lo, int64_t hi, int64_t& out) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Blanks are skipped only in front; one after the digits reaches the loop below and fails the
    // text.
    while (i < n && s[i] == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    // The sign stands before the prefix, so "-$10" reads as -16.
    if (i < n && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0') &&
               (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // "", "-", "$" and "0x" end here, with out untouched as on every failure.
    if (i >= n) return false;
    // Accumulate as unsigned magnitude; hex may fill the whole width (two's complement).
    uint64_t mag = 0;
    // In decimal the limit is one past hi, because the lowest value has that magnitude: 2147483648
    // for 32 bits. In hexadecimal it is the whole unsigned width, and hi tells which width is
    // meant.
    const uint64_t limit = base == 16 ? (hi == std::numeric_limits<int32_t>::max() ? 0xFFFFFFFFull : ~0ull)
                                      : static_cast<uint64_t>(hi) + 1;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Tested before multiplying, so mag cannot wrap. In 32-bit decimal, mag 214748364 with d =
        // 8 gives (2147483648 - 8) / 10 = 214748364 and passes; with d = 9 the quotient is
        // 214748363 and the text is refused.
        if (mag > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
        mag = mag * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    int64_t v;
    // The top bit of a full-width hexadecimal number becomes the sign: "$FFFFFFFF" is -1 in the
    // 32-bit branch and 4294967295 in the 64-bit one.
    if (base == 16) {
        if (hi == std::numeric_limits<int32_t>::max())
            v = static_cast<int32_t>(static_cast<uint32_t>(mag));
        else
            v = static_cast<int64_t>(mag);
        if (neg) {
            // The lowest value has no positive counterpart, so negating it would leave the range:
            // "-$80000000" fails for 32 bits.
            if (v == lo) return false;
            v = -v;
        }
    } else {
        // The limit let hi + 1 through for the sake of a minus sign; without one it is too large.
        if (!neg && mag > static_cast<uint64_t>(hi)) return false;
        // Negated as unsigned, where wrapping is defined: the magnitude of the lowest 64-bit value
        // does not fit an int64_t.
        v = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
        if (v < lo) return false;
    }
    out = v;
    return true;
}

} // namespace

bool TryStrToInt64(const QString& s, int64_t& value) {
    return parseInteger(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

// Narrows [b, e) from both ends; a text of nothing but such characters ends with b == e and comes
// back empty. Anything above U+0020 stays, a no-break space included.
QString TrimText(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

bool TryStrToInt(const QString& s, int32_t& value) {
    int64_t v = 0;
    if (!parseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return false;
    // The bounds passed above make this narrowing lossless.
    value = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const QString& s) {
    int32_t v = 0;
    if (!TryStrToInt(s, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

int64_t StrToInt64(const QString& s) {
    int64_t v = 0;
    if (!TryStrToInt64(s, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

// The format's cases side by side, each a few lines.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
QString FloatToStr(double value, QChar decimalSeparator) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Catches -0.0 as well, which would otherwise come out as "-0".
    if (value == 0.0) return QStringLiteral("0");
    char buf[64];
    // to_chars does not follow the C locale, unlike printf.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string_view txt(buf, static_cast<size_t>(res.ptr - buf)); // "-d.ddddddddddddddde+XX"
    const bool neg = txt.front() == '-';
    const std::string_view body = neg ? txt.substr(1) : txt;
    const size_t ePos = body.find('e');
    std::string digits;
    for (char c : body.substr(0, ePos))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exp = 0;
    // from_chars reads a minus sign but not a plus, so a '+' is stepped over together with the
    // 'e'.
    std::from_chars(body.data() + ePos + (body[ePos + 1] == '+' ? 2 : 1), body.data() + body.size(), exp);

    QString r;
    if (neg) r += QLatin1Char('-');
    const QString d = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
    // exp is the power of ten of the first digit, so exp + 1 digits stand before the separator.
    // 1234.5 has digits 12345 and exp 3, giving "1234" and "5"; 1500 has digits 15 and is padded
    // with two zeros.
    if (exp >= -4 && exp < 15) {
        if (exp >= 0) {
            r += d.left(exp + 1);
            if (d.size() < exp + 1) r += QString(exp + 1 - d.size(), QLatin1Char('0'));
            if (d.size() > exp + 1) r += decimalSeparator + d.mid(exp + 1);
        } else {
            r += QLatin1Char('0');
            r += decimalSeparator;
            // The zeros between separator and first digit: 0.00123 has exp -3, so two of them
            // precede "123".
            r += QString(-exp - 1, QLatin1Char('0'));
            r += d;
        }
    } else {
        r += d[0];
        if (d.size() > 1) r += decimalSeparator + d.mid(1);
        r += QLatin1Char('E');
        if (exp < 0) r += QLatin1Char('-');
        r += QString::number(std::abs(exp));
    }
    return r;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): a scanner, clearest as one pass over the text
bool TryStrToFloat(const QString& s, double& value, QChar decimalSeparator) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    const QStringView t = QStringView(s).mid(b, e - b);
    const auto is = [&](QStringView name) { return t.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(u"NAN")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (is(u"INF") || is(u"+INF")) {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (is(u"-INF")) {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }

    // The number is rebuilt in the form from_chars reads: '.' for the caller's separator and no
    // leading sign, which is applied at the end. With ',' as separator, "-1,5" becomes "1.5" and
    // then -1.5.
    std::string a;
    a.reserve(static_cast<size_t>(t.size()));
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool neg = false;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) neg = t[i++] == QLatin1Char('-');
    int mant = 0;
    // isDigit also accepts digits of other scripts, which the cast to char would garble; hence the
    // ASCII bound.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        a += static_cast<char>(t[i++].unicode());
        ++mant;
    }
    if (i < n && t[i] == decimalSeparator) {
        ++i;
        a += '.';
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            a += static_cast<char>(t[i++].unicode());
            ++mant;
        }
    }
    // Digits on either side of the separator will do: ".5" and "5." pass, a lone separator or an
    // empty text does not.
    if (mant == 0) return false;
    if (i < n && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        ++i;
        a += 'e';
        if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            a += static_cast<char>(t[i++].unicode());
        int ed = 0;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            a += static_cast<char>(t[i++].unicode());
            ++ed;
        }
        // An exponent mark needs digits: "1E" and "1E-" fail.
        if (ed == 0) return false;
    }
    if (i != n) return false;
    double v = 0;
    const auto res = std::from_chars(a.data(), a.data() + a.size(), v, std::chars_format::general);
    // A number outside the range of double, such as "1E999", fails here and leaves value as it
    // was.
    if (res.ec != std::errc() || res.ptr != a.data() + a.size()) return false;
    value = neg ? -v : v;
    return true;
}
