/*
 * Turns values read from the controller's JSON and from files into record fields: numbers in the
 * invariant culture, temperatures with an absent marker, whole numbers, timestamps and event
 * categories. makeEvent runs the event steps in a fixed order: both texts are capped, the time is
 * parsed from the capped time text, the category is taken from the capped event text, and an
 * optional KatPool then lets repeated categories share one string.
 */
#include "core/dataset.h"

#include "core/textcap.h"

#include "core/errors.h"
#include "core/numfmt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace zelk {

QList<QJsonValue> jsonList(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined()) return {};
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        QList<QJsonValue> out;
        out.reserve(a.size());
        for (const auto& e : a)
            out.append(e);
        return out;
    }
    // A JSON object is no list and comes back as a list of one.
    return {v};
}

double toDbl(const QString& text, bool* ok) {
    // Invariant culture: white space, sign, digits with commas as thousands separators, a point,
    // an exponent. Anything else reads as 0.
    if (ok) *ok = false;
    QByteArray clean;
    clean.reserve(text.size());
    const int n = int(text.size());
    int i = 0;
    while (i < n && text.at(i).isSpace())
        ++i;
    int end = n;
    while (end > i && text.at(end - 1).isSpace())
        --end;
    if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        clean.append(char(text.at(i).unicode()));
        ++i;
    }
    // digits is set by the integer or the fraction part, so ".5" reads as 0.5 while "." or "-"
    // alone give 0.
    bool digits = false;
    // A comma is skipped only after a digit: " -1,234.5e2 " is cleaned to "-1234.5e2" and reads as
    // -123450, while ",5" stops at the comma and then fails the leftover check.
    while (i < end) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            clean.append(char(c.unicode()));
            digits = true;
        } else if (c == QLatin1Char(',') && digits) { /* thousands separator */
        } else
            break;
        ++i;
    }
    if (i < end && text.at(i) == QLatin1Char('.')) {
        clean.append('.');
        ++i;
        while (i < end && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            clean.append(char(text.at(i).unicode()));
            digits = true;
            ++i;
        }
    }
    if (!digits) return 0.0;
    // An "e" without exponent digits, as in "1e", makes the whole text fail.
    if (i < end && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        clean.append('e');
        ++i;
        if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
            clean.append(char(text.at(i).unicode()));
            ++i;
        }
        bool expDigits = false;
        while (i < end && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            clean.append(char(text.at(i).unicode()));
            expDigits = true;
            ++i;
        }
        if (!expDigits) return 0.0;
    }
    // Anything left over, as in "12abc", makes the text fail instead of reading its prefix.
    if (i != end) return 0.0;
    bool read = false;
    const double d = clean.toDouble(&read);
    // An overflowing text such as "1e999" is rejected here.
    if (!read || !std::isfinite(d)) return 0.0;
    if (ok) *ok = true;
    return d;
}

double toDbl(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        return std::isfinite(d) ? d : 0.0;
    }
    if (v.isString()) return toDbl(v.toString());
    return 0.0;
}

bool isTemperatureReading(double v) {
    return v > -100 && std::isfinite(v);
}

double toTemp(const QJsonValue& v) {
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    bool ok = false;
    // Null, a bool or an unreadable string give kAbsentTemp; a readable string such as "-100" is
    // returned as read, and only isTemperatureReading rejects it as a reading.
    const double d = v.isString() ? toDbl(v.toString(), &ok) : 0.0;
    return ok ? d : kAbsentTemp;
}

QString jsonText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return fmtRoundTrip(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

qint32 toWhole(double v) {
    const double r = std::nearbyint(v); // default rounding: halves to the even neighbour
    // 2.5 gives 2 and 3.5 gives 4; NaN and infinities fail here through isfinite.
    if (!std::isfinite(r) || r < double(std::numeric_limits<qint32>::min()) ||
        r > double(std::numeric_limits<qint32>::max()))
        throw ZelkError(QStringLiteral("Der Wert %1 liegt außerhalb des Bereichs einer 32-Bit-Ganzzahl.")
                            .arg(fmtGeneral(v)),
                        "toWhole");
    return qint32(r);
}

QDateTime parseTimestamp(const QString& t) {
    // dd.MM.yyyy HH:mm:ss, ASCII digits only, nothing around it.
    if (t.size() != 19) return {};
    static const char shape[] = "00.00.0000 00:00:00";
    // Each '0' in shape stands for one ASCII digit and every other character must match exactly,
    // so num below reads day 0–1, month 3–4, year 6–9, hour 11–12, minute 14–15 and second 17–18.
    for (int i = 0; i < 19; ++i) {
        const ushort c = t.at(i).unicode();
        if (shape[i] == '0') {
            if (c < '0' || c > '9') return {};
        } else if (c != ushort(shape[i])) {
            return {};
        }
    }
    auto num = [&](int pos, int len) {
        int v = 0;
        for (int i = 0; i < len; ++i)
            v = v * 10 + (t.at(pos + i).unicode() - '0');
        return v;
    };
    const QDate d(num(6, 4), num(3, 2), num(0, 2));
    const int hh = num(11, 2), mm = num(14, 2), ss = num(17, 2);
    // QDate rejects a day 31 in a 30-day month; hour 24 or minute 60 are rejected by the checks
    // beside it.
    if (!d.isValid() || hh > 23 || mm > 59 || ss > 59) return {};
    // No time zone: kept as a plain calendar time, free of daylight-saving gaps.
    // Qt::UTC keeps the value small; a QTimeZone would put one more heap object on every event.
    return QDateTime(d, QTime(hh, mm, ss), Qt::UTC);
}

QString eventCategory(const QString& text) {
    // Only a "(" or ":" on the text's last line cuts; a single trailing line feed does not
    // start a new line.
    qsizetype searchEnd = text.size();
    if (searchEnd > 0 && text.at(searchEnd - 1) == QLatin1Char('\n')) --searchEnd;
    // Example: for "Anlage\nFehler: Pumpe\n" the trailing line feed is ignored, the search starts
    // after the first line feed and cuts at ":", so the category is "Anlage\nFehler"; earlier
    // lines stay in it.
    const qsizetype lastLf = searchEnd > 0 ? text.lastIndexOf(QLatin1Char('\n'), searchEnd - 1) : -1;
    qsizetype cut = -1;
    for (qsizetype i = lastLf + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char(':')) {
            cut = i;
            break;
        }
    }
    const QString kat = (cut >= 0 ? text.left(cut) : text).trimmed();
    // An empty or all-white-space result is shown as "(leer)".
    return kat.isEmpty() ? QStringLiteral("(leer)") : kat;
}

QString KatPool::intern(const QString& kat) {
    // The stored copy is returned, so equal categories share one implicitly shared buffer; the
    // first one seen is kept.
    const auto it = m_seen.constFind(kat);
    if (it != m_seen.constEnd()) return *it;
    m_seen.insert(kat);
    return kat;
}

QString cappedText(const QString& text, qsizetype max) {
    if (text.size() <= max) return text;
    qsizetype keep = max - 1;
    // For max of at least one: at most max units including the ellipsis, never between the halves
    // of a surrogate pair.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep) + QChar(0x2026);
}

EventRecord makeEvent(const QString& zeitText, const QString& text, KatPool* pool) {
    EventRecord e;
    e.ZeitText = cappedText(zeitText, kMaxNameLength);
    e.Zeit = parseTimestamp(e.ZeitText);
    e.Text = cappedText(text, kMaxEventTextLength);
    // Taken from the capped text, so the category never runs past the cap.
    e.Kat = eventCategory(e.Text);
    if (pool) e.Kat = pool->intern(e.Kat);
    return e;
}

} // namespace zelk
