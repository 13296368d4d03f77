#include "files/import.h"

#include "core/errors.h"
#include "core/textdecode.h"
#include "files/session.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace zelk {
namespace {

// Longest line read, in bytes (characters for UTF-16/32). Statistics lines are short; the limit
// keeps one endless line (or a line of a million delimiters) from taking all memory.
constexpr qsizetype kMaxLine = qsizetype(1) << 20;

// Hands out the non-blank lines of a file's bytes one at a time. UTF-8 and Windows-1252 files are
// decoded line by line, so a large file never sits in memory twice.
class LineWalker {
public:
    // `fileName` names the file in the message about a line that is too long.
    explicit LineWalker(const QByteArray& bytes, const QString& fileName = QString())
        : m_bytes(bytes), m_name(fileName) {
        const ByteOrderMark bom = detectByteOrderMark(bytes);
        if (bom.encoding == QStringConverter::Utf8) {
            m_mode = Utf8;
            m_pos = bom.length;
        } else if (bom.encoding) {
            m_mode = Text;
            m_text = decodeFileText(bytes, false);
        } else {
            m_mode = utf8YieldsReplacement() ? Cp1252 : Utf8;
        }
    }

    // Next line that is not empty or white space only; false at the end.
    bool next(QString& line) {
        for (;;) {
            if (!nextPhysical(line)) return false;
            if (m_first) {
                m_first = false;
                qsizetype k = 0;
                while (k < line.size() && line.at(k) == QChar(0xFEFF))
                    ++k;
                if (k) line.remove(0, k);
            }
            for (const QChar c : std::as_const(line))
                if (!c.isSpace()) return true;
        }
    }

private:
    enum Mode { Utf8, Cp1252, Text };

    [[noreturn]] void failTooLong() const {
        const QString where =
            m_name.isEmpty() ? QStringLiteral("der Datei") : QStringLiteral("der Datei „%1“").arg(m_name);
        ZELK_FAIL(
            QStringLiteral(
                "Zeile %1 %2 ist länger als 1 MiB; so lange Zeilen kommen in Statistikdateien nicht vor.")
                .arg(m_lineNo)
                .arg(where));
    }

    bool nextPhysical(QString& line) {
        ++m_lineNo;
        if (m_mode == Text) {
            if (m_pos > m_text.size() || (m_pos == m_text.size() && m_pos > 0)) return false;
            qsizetype nl = m_text.indexOf(QLatin1Char('\n'), m_pos);
            const qsizetype end = nl < 0 ? m_text.size() : nl;
            qsizetype stop = end;
            if (nl >= 0 && stop > m_pos && m_text.at(stop - 1) == QLatin1Char('\r')) --stop;
            if (stop - m_pos > kMaxLine) failTooLong();
            line = m_text.mid(m_pos, stop - m_pos);
            m_pos = nl < 0 ? m_text.size() + 1 : nl + 1;
            return true;
        }
        const qsizetype n = m_bytes.size();
        if (m_pos > n || (m_pos == n && m_pos > 0)) return false;
        const char* base = m_bytes.constData();
        const void* hit = m_pos < n ? std::memchr(base + m_pos, '\n', size_t(n - m_pos)) : nullptr;
        const qsizetype nl = hit ? static_cast<const char*>(hit) - base : -1;
        const qsizetype end = nl < 0 ? n : nl;
        qsizetype stop = end;
        if (nl >= 0 && stop > m_pos && base[stop - 1] == '\r') --stop;
        if (stop - m_pos > kMaxLine) failTooLong();
        // Not QString::fromUtf8: it would drop a U+FEFF at the start of every line.
        if (m_mode == Utf8)
            line = m_utf8.decode(QByteArrayView(base + m_pos, stop - m_pos));
        else
            line = fromWindows1252(QByteArray::fromRawData(base + m_pos, stop - m_pos));
        m_pos = nl < 0 ? n + 1 : nl + 1;
        return true;
    }

    // Would decoding the whole file as UTF-8 give any U+FFFD? Either a byte sequence that is not
    // UTF-8, or the character itself; checked without decoding.
    bool utf8YieldsReplacement() const {
        return !QByteArrayView(m_bytes).isValidUtf8() || m_bytes.contains(QByteArrayView("\xEF\xBF\xBD", 3));
    }

    const QByteArray& m_bytes;
    QString m_name;
    qsizetype m_lineNo = 0;
    QStringDecoder m_utf8{QStringConverter::Utf8,
                          QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless};
    Mode m_mode = Utf8;
    QString m_text;
    qsizetype m_pos = 0;
    bool m_first = true;
};

QChar chooseDelimiter(const QString& header) {
    if (!header.contains(QLatin1Char(';')) && header.contains(QLatin1Char(','))) return QLatin1Char(',');
    return QLatin1Char(';');
}

[[noreturn]] void failEmpty() {
    ZELK_FAIL(QStringLiteral("Die Datei ist leer."));
}

// The letter after `prefix` in the lower-cased file name, when one of `letters` follows it
// directly and then "_" or "."; the first such place counts.
QString letterFromName(const QString& lowerName, QLatin1String prefix, QLatin1String letters) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = lowerName.indexOf(prefix, from);
        if (at < 0) return QString();
        const qsizetype k = at + prefix.size();
        if (k + 1 < lowerName.size()) {
            const QChar l = lowerName.at(k), after = lowerName.at(k + 1);
            if (l.unicode() < 128 && letters.contains(char(l.unicode())) &&
                (after == QLatin1Char('_') || after == QLatin1Char('.')))
                return QString(l);
        }
        from = at + 1;
    }
}

// Period letter from the shape of the first rinse label ("digit" = any decimal digit).
QString modeFromLabel(const QString& s) {
    auto shape = [&](const char* pat, bool prefixOnly) {
        const qsizetype len = qsizetype(std::strlen(pat));
        if (prefixOnly ? s.size() < len : s.size() != len) return false;
        for (qsizetype i = 0; i < len; ++i) {
            const QChar c = s.at(i);
            if (pat[i] == '9' ? !c.isDigit() : c != QLatin1Char(pat[i])) return false;
        }
        return true;
    };
    if (shape("99.99. 99:", true)) return QStringLiteral("h");
    if (shape("99.99.", false)) return QStringLiteral("d");
    if (shape("99.9999", false)) return QStringLiteral("m");
    if (shape("9999", false)) return QStringLiteral("y");
    return QString();
}

} // namespace

QStringList splitCsvLine(const QString& line, QChar delimiter) {
    // Plain runs are copied whole, so an unquoted field is one exact-size copy of the line's part.
    QStringList row;
    QString field;
    bool quoted = false;
    const qsizetype n = line.size();
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end <= runStart) return;
        if (field.isEmpty())
            field = line.mid(runStart, end - runStart);
        else
            field.append(QStringView(line).mid(runStart, end - runStart));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c != QLatin1Char('"')) continue;
            flushRun(i);
            if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
                field.append(c);
                ++i;
            } else {
                quoted = false;
            }
            runStart = i + 1;
        } else if (c == QLatin1Char('"')) {
            flushRun(i);
            quoted = true;
            runStart = i + 1;
        } else if (c == delimiter) {
            flushRun(i);
            row.append(field.isNull() ? QString(QLatin1String("")) : field);
            field = QString();
            runStart = i + 1;
        }
    }
    flushRun(n);
    row.append(field.isNull() ? QString(QLatin1String("")) : field);
    return row;
}

std::optional<double> toDblOrNull(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    if (t == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("Infinity")) return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
    // Invariant form after "," or U+066B -> ".": sign, digits with at most one point, exponent.
    std::string s; // short numbers stay in the string's own buffer
    s.reserve(size_t(t.size()));
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool neg = false;
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        neg = t.at(i++) == QLatin1Char('-');
    int intDigits = 0, fracDigits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            s.push_back(char(c.unicode()));
            (point ? fracDigits : intDigits)++;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',') || c == QChar(0x066B)) && !point) {
            // U+066B: the decimal sign of Arabic-script regional settings, which the rinse file uses there.
            s.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        s.push_back('e');
        ++i;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
            s.push_back(char(t.at(i++).unicode()));
        bool expDigits = false;
        for (; i < n && t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9'); ++i) {
            s.push_back(char(t.at(i).unicode()));
            expDigits = true;
        }
        if (!expDigits) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ptr != s.data() + s.size()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Too large does not read; too small reads as zero.
        const auto ep = s.find('e');
        const std::string mant = s.substr(0, ep);
        long long exp10 = 0;
        if (ep != std::string::npos) {
            const std::string es = s.substr(ep + 1);
            const bool eneg = !es.empty() && es[0] == '-';
            for (char ch : es) {
                if (ch >= '0' && ch <= '9')
                    exp10 = std::min<long long>(exp10 * 10 + (ch - '0'), 1000000000LL);
            }
            if (eneg) exp10 = -exp10;
        }
        // Decimal exponent of the leading non-zero digit.
        const auto dot = mant.find('.');
        const std::string ip = mant.substr(0, dot);
        const auto nz = ip.find_first_not_of('0');
        long long lead;
        if (nz != std::string::npos) {
            lead = (long long)(ip.size() - nz) - 1;
        } else {
            const std::string fp = dot == std::string::npos ? std::string() : mant.substr(dot + 1);
            const auto fz = fp.find_first_not_of('0');
            if (fz == std::string::npos) return neg ? -0.0 : 0.0;
            lead = -(long long)fz - 1;
        }
        if (lead + exp10 > 0) return std::nullopt;
        // Underflow: from_chars may refuse subnormals; strtod-free fallback via Qt.
        bool ok = false;
        const double d = QByteArray::fromStdString(s).toDouble(&ok);
        v = (ok && std::isfinite(d)) ? d : 0.0;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

QList<QStringList> csvRowsFromBytes(const QByteArray& bytes) {
    LineWalker lines(bytes);
    QString line;
    if (!lines.next(line)) failEmpty();
    const QChar delim = chooseDelimiter(line);
    QList<QStringList> rows;
    do
        rows.append(splitCsvLine(line, delim));
    while (lines.next(line));
    return rows;
}

QList<QStringList> readCsvRows(const QString& path) {
    return csvRowsFromBytes(readWholeFile(path));
}

QString importCsvBytes(const QString& fileName, const QByteArray& bytes, Session& session) {
    LineWalker lines(bytes, fileName);
    QString line;
    if (!lines.next(line)) failEmpty();
    const QChar delim = chooseDelimiter(line);
    const QString header = splitCsvLine(line, delim).join(QLatin1Char(';')).toLower();
    const QString lowerName = fileName.toLower();

    // Room for the rows up front (growing by doubling would hold two copies at once); capped, so
    // a file of empty lines reserves little. Unused room is given back at the end.
    const qsizetype lineCount = qsizetype(std::count(bytes.cbegin(), bytes.cend(), '\n')) + 1;
    auto rowsHint = [&](qsizetype minRowBytes) {
        return std::min(lineCount, bytes.size() / minRowBytes + 1);
    };
    auto tooRoomy = [](size_t size, size_t capacity) { return capacity > size + size / 8 + 16; };

    // Build the whole record first: a failing import must leave the session untouched.
    QString kind;
    if (header.contains(QLatin1String("temperatur"))) {
        TempRecord rec;
        rec.labels.reserve(rowsHint(8));
        rec.values.reserve(size_t(rowsHint(8)));
        while (lines.next(line)) {
            const QStringList row = splitCsvLine(line, delim);
            if (row.size() < 2) continue;
            const auto v = toDblOrNull(row.at(1));
            if (!v) continue;
            rec.labels.append(row.at(0));
            rec.values.push_back(*v);
        }
        if (tooRoomy(rec.values.size(), rec.values.capacity())) {
            rec.labels.squeeze();
            rec.values.shrink_to_fit();
        }
        rec.range = letterFromName(lowerName, QLatin1String("temperaturstatistik_"), QLatin1String("dwmya"));
        rec.total = qint32(std::min<qsizetype>(rec.labels.size(), std::numeric_limits<qint32>::max()));
        session.data.temp = std::move(rec);
        kind = QStringLiteral("temp");
    } else if (header.contains(QLatin1String("anzahl"))) {
        RinseRecord rec;
        rec.labels.reserve(rowsHint(8));
        rec.counts.reserve(size_t(rowsHint(8)));
        rec.secs.reserve(size_t(rowsHint(8)));
        while (lines.next(line)) {
            const QStringList row = splitCsvLine(line, delim);
            if (row.size() < 2) continue;
            const auto c = toDblOrNull(row.at(1));
            if (!c) continue;
            std::optional<double> s;
            if (row.size() >= 3) s = toDblOrNull(row.at(2));
            rec.labels.append(row.at(0));
            rec.counts.push_back(*c);
            rec.secs.push_back(s.value_or(0.0));
        }
        if (tooRoomy(rec.counts.size(), rec.counts.capacity())) {
            rec.labels.squeeze();
            rec.counts.shrink_to_fit();
            rec.secs.shrink_to_fit();
        }
        rec.mode = letterFromName(lowerName, QLatin1String("spuelstatistik_"), QLatin1String("hdmy"));
        if (rec.mode.isEmpty() && !rec.labels.isEmpty()) rec.mode = modeFromLabel(rec.labels.first());
        session.data.spuel = std::move(rec);
        kind = QStringLiteral("spuel");
    } else if (header.contains(QLatin1String("ereignis")) || header.contains(QLatin1String("zeitstempel"))) {
        const bool threeColumns = header.contains(QLatin1String("ereignisart"));
        LogRecord rec;
        rec.aktiv = true;
        std::vector<EventRecord>& ev = rec.events;
        ev.reserve(size_t(rowsHint(16)));
        KatPool kats;
        while (lines.next(line)) {
            const QStringList row = splitCsvLine(line, delim);
            if (row.size() < 2) continue;
            ev.push_back(
                makeEvent(row.at(0).trimmed(), row.at(threeColumns && row.size() >= 3 ? 2 : 1), &kats));
        }
        if (tooRoomy(ev.size(), ev.capacity())) ev.shrink_to_fit();
        // Newest first, events without a time last: sort keys, then move the events into place.
        std::vector<std::pair<qint64, size_t>> keys(ev.size());
        for (size_t i = 0; i < ev.size(); ++i)
            keys[i] = {ev[i].hasTime() ? ev[i].Zeit.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                       i};
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        // Cycle walk: position i receives the event from keys[i].second.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].second == i || keys[i].second == size_t(-1)) continue;
            EventRecord held = std::move(ev[i]);
            size_t at = i;
            while (keys[at].second != i) {
                const size_t from = keys[at].second;
                ev[at] = std::move(ev[from]);
                keys[at].second = size_t(-1);
                at = from;
            }
            ev[at] = std::move(held);
            keys[at].second = size_t(-1);
        }
        rec.total = qint32(std::min<size_t>(ev.size(), size_t(std::numeric_limits<qint32>::max())));
        session.data.log = std::move(rec);
        kind = QStringLiteral("log");
    } else {
        ZELK_FAIL(
            QStringLiteral("Unbekanntes Dateiformat: %1\nErwartet werden CSV-Dateien aus der Zelk-Control "
                           "(Spül-, Temperatur-, Logstatistik) oder eine Zelk-Statistik-Sitzung (.json).")
                .arg(fileName));
    }
    session.name = QStringLiteral("Datei: ") + fileName;
    session.host.clear();
    return kind;
}

QString importFile(const QString& path, Session& session) {
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
        restoreSession(path, session);
        return QStringLiteral("sitzung");
    }
    return importCsvBytes(fileName, readWholeFile(path), session);
}

QString importGivenFile(const QString& path, Session& session) {
    try {
        return importFile(path, session);
    } catch (const ZelkError& e) {
        if (e.message().contains(path)) throw;
        throw withLine(e, QStringLiteral("Datei: „%1“").arg(path));
    }
}

} // namespace zelk
