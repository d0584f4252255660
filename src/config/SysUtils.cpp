#include "SysUtils.h"

#include <limits>

namespace {

bool parseInteger(const QString& s, int64_t lo, int64_t hi, int64_t& out) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i] == QLatin1Char(' ')) ++i;
    bool neg = false;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0') && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n) return false;
    // Accumulate as unsigned magnitude; hex may fill the whole width (two's complement).
    uint64_t mag = 0;
    const uint64_t limit = base == 16 ? (hi == std::numeric_limits<int32_t>::max() ? 0xFFFFFFFFull : ~0ull)
                                      : static_cast<uint64_t>(hi) + 1;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return false;
        if (mag > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
        mag = mag * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    int64_t v;
    if (base == 16) {
        if (hi == std::numeric_limits<int32_t>::max()) v = static_cast<int32_t>(static_cast<uint32_t>(mag));
        else v = static_cast<int64_t>(mag);
        if (neg) {
            if (v == lo) return false;
            v = -v;
        }
    } else {
        if (!neg && mag > static_cast<uint64_t>(hi)) return false;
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

bool TryStrToInt(const QString& s, int32_t& value) {
    int64_t v = 0;
    if (!parseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return false;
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
