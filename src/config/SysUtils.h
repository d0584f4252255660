// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exceptions and strict text conversions shared by every layer.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& msg) : fMessage(msg), fUtf8(msg.toUtf8()) {}
    const QString& Message() const noexcept { return fMessage; }
    const char* what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMessage;
    QByteArray fUtf8;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// Blanks and control characters off both ends (QString::trimmed keeps control characters).
QString TrimText(const QString& s);

// Strict integer conversion: optional leading blanks, an optional sign, decimal digits or a
// hexadecimal number after "$" or "0x", and nothing after the number.
bool TryStrToInt64(const QString& s, int64_t& value);
bool TryStrToInt(const QString& s, int32_t& value);
int32_t StrToInt(const QString& s); // raises EConvertError naming the text
int64_t StrToInt64(const QString& s);

// Float text in the general format: 15 significant digits, trailing zeros dropped, fixed
// notation for magnitudes from 0.0001 below 1E15, otherwise "d.dddE[-]x"; "NAN", "INF", "-INF".
QString FloatToStr(double value, QChar decimalSeparator);
// Reads what FloatToStr writes (blanks around, optional sign, optional fraction and exponent).
bool TryStrToFloat(const QString& s, double& value, QChar decimalSeparator);
