/*
 * Formats doubles by first printing them to 15 significant digits (or to the shortest round-trip
 * digits), then splitting that text into sign, digit string and decimal exponent. Rounding and
 * layout are done on that digit string rather than on the binary value. fmtFixed rounds the digits
 * at a given number of decimals, while fmtGeneral and fmtRoundTrip lay them out in plain or
 * exponent form through layoutGeneral. Non-finite values bypass this path and become "NaN" or a
 * signed "Infinity".
 */
#include "core/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace zelk {
namespace {

// A number split the way %e writes it: "-1.25e+02" becomes neg, digits "125", exp 2.
struct Sci {
    bool neg = false;
    std::string digits; // significant digits, first one non-zero
    int exp = 0;        // value = 0.d1d2... * 10^(exp+1), i.e. d1.d2... * 10^exp
};

// Parses "-d.ddde+XX" as printf or to_chars write it.
Sci parseSci(const char* s) {
    Sci r;
    if (*s == '-') {
        r.neg = true;
        ++s;
    }
    // Skips the point and any other non-digit, so digits holds only mantissa digits; it stops at
    // the exponent marker.
    for (; *s && *s != 'e' && *s != 'E'; ++s)
        if (*s >= '0' && *s <= '9') r.digits.push_back(*s);
    // atoi reads the exponent's sign and digits: "+02" gives 2 and "-05" gives -5.
    if (*s) r.exp = std::atoi(s + 1);
    return r;
}

Sci sci15(double v) {
    char buf[64];
    // "%.14e" writes one digit before the point and 14 after it, which is 15 significant digits,
    // so the binary value is rounded here exactly once.
    std::snprintf(buf, sizeof buf, "%.14e", v);
    return parseSci(buf);
}

QString special(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

QString layoutGeneral(const Sci& in, QChar sep) {
    std::string d = in.digits;
    // Trailing zeros are dropped, but at least one digit stays because the exponent form reads
    // d[0].
    while (d.size() > 1 && d.back() == '0')
        d.pop_back();
    const int e = in.exp;
    QString out;
    if (in.neg) out += QLatin1Char('-');
    // Plain form covers exponents -4 to 14, that is, magnitudes from 0.0001 up to below 1e15.
    if (e > -5 && e < 15) {
        if (e >= 0) {
            // The first e+1 digits form the integer part, padded with zeros when the digits run
            // out: digits "12" with e=3 give "1200".
            std::string ip = d.substr(0, std::min<size_t>(d.size(), size_t(e) + 1));
            while (int(ip.size()) < e + 1)
                ip.push_back('0');
            out += QString::fromLatin1(ip.c_str());
            if (int(d.size()) > e + 1) {
                out += sep;
                out += QString::fromLatin1(d.substr(size_t(e) + 1).c_str());
            }
        } else {
            // A negative exponent gives "0", the separator, -e-1 zeros and then the digits: "25"
            // with e=-3 gives "0.0025".
            out += QLatin1Char('0');
            out += sep;
            out += QString(-e - 1, QLatin1Char('0'));
            out += QString::fromLatin1(d.c_str());
        }
        return out;
    }
    // Exponent form is one digit, then the rest after the separator, then "E", a sign and at least
    // two exponent digits: "1" with e=15 gives "1E+15".
    out += QLatin1Char(d[0]);
    if (d.size() > 1) {
        out += sep;
        out += QString::fromLatin1(d.substr(1).c_str());
    }
    out += QLatin1Char('E');
    out += e < 0 ? QLatin1Char('-') : QLatin1Char('+');
    QString ex = QString::number(std::abs(e));
    if (ex.size() < 2) ex.prepend(QLatin1Char('0'));
    out += ex;
    return out;
}

} // namespace

QString fmtFixed(double v, int decimals, QChar decimalSep) {
    if (!std::isfinite(v)) return special(v);
    if (decimals < 0) decimals = 0;
    std::string mag; // magnitude * 10^decimals as a digit string
    bool neg = false;
    // Zero skips the rounding, leaving mag empty, and takes the zero path below.
    if (v != 0.0) {
        const Sci s = sci15(v);
        neg = s.neg;
        // 21.46 with 1 decimal has digits "2146…" and exp 1, so keep=3 gives "214"; the next digit
        // is '6', which rounds this up to "215" and prints as "21,5". A negative keep leaves mag
        // empty, so the value prints as zero.
        const int keep = s.exp + 1 + decimals; // digits left of the rounding point
        if (keep >= 0) {
            // When keep reaches past the 15 digits, zeros are appended and no rounding is needed.
            if (keep >= int(s.digits.size())) {
                mag = s.digits + std::string(size_t(keep) - s.digits.size(), '0');
            } else {
                mag = s.digits.substr(0, size_t(keep));
                if (s.digits[size_t(keep)] >= '5') { // half away from zero on the decimal value
                    int i = int(mag.size()) - 1;
                    // The carry turns trailing 9s into 0s and raises the first non-9; with all 9s
                    // a leading 1 is added: 9.96 at 1 decimal goes "99" → "00" → "100", which
                    // prints "10.0".
                    while (i >= 0 && mag[size_t(i)] == '9')
                        mag[size_t(i--)] = '0';
                    if (i < 0)
                        mag.insert(mag.begin(), '1');
                    else
                        ++mag[size_t(i)];
                }
            }
        }
    }
    // An all-zero result drops its sign, so -0.01 at one decimal gives "0.0", not "-0.0".
    if (mag.find_first_not_of('0') == std::string::npos) {
        mag.clear();
        neg = false;
    }
    // Left padding keeps at least one integer digit: "5" at 2 decimals becomes "005", which prints
    // "0.05".
    while (int(mag.size()) < decimals + 1)
        mag.insert(mag.begin(), '0');
    const size_t ip = mag.size() - size_t(decimals);
    QString out;
    if (neg) out += QLatin1Char('-');
    out += QString::fromLatin1(mag.substr(0, ip).c_str());
    if (decimals > 0) {
        out += decimalSep;
        out += QString::fromLatin1(mag.substr(ip).c_str());
    }
    return out;
}

QString formatOneDecimal(double v) {
    return fmtFixed(v, 1, QLatin1Char(','));
}

QString fmtGeneral(double v, QChar decimalSep) {
    if (!std::isfinite(v)) return special(v);
    if (v == 0.0) return QStringLiteral("0");
    return layoutGeneral(sci15(v), decimalSep);
}

QString fmtGeneral(double v, const QLocale& loc) {
    // Only the first character of the locale's decimal point is used; an empty one falls back to
    // '.'.
    const QString dp = loc.decimalPoint();
    return fmtGeneral(v, dp.isEmpty() ? QLatin1Char('.') : dp.at(0));
}

QString fmtRoundTrip(double v) {
    if (!std::isfinite(v)) return special(v);
    if (v == 0.0) return QStringLiteral("0");
    char buf[64];
    // Scientific to_chars without a precision writes the shortest digits that read back to the
    // same double; one byte is held back for the terminator written next.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
    *res.ptr = '\0';
    // Same layout as fmtGeneral, always with '.': "1.195e+02" gives "119.5" and "1e-05" gives
    // "1E-05".
    return layoutGeneral(parseSci(buf), QLatin1Char('.'));
}

QLocale userLocale() {
    return QLocale::system();
}

} // namespace zelk
