#include "files/import.h"

#include "core/errors.h"
#include "core/kinds.h"
#include "core/textdecode.h"
#include "files/csv.h"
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

    // Line number in the file of the line last handed out, blank lines counted.
    qsizetype lineNo() const { return m_lineNo; }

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
    // The same labels after a spreadsheet took them for dates and added the current year.
    if (shape("99.99.99 99:99", true)) return QStringLiteral("h");
    if (shape("99.99.99", false)) return QStringLiteral("d");
    if (shape("99.9999", false)) return QStringLiteral("m");
    if (shape("9999", false)) return QStringLiteral("y");
    return QString();
}

// Timestamps as a spreadsheet writes them back: "dd.MM.yy HH:mm", "dd.MM.yyyy HH:mm" and
// "dd.MM.yy HH:mm:ss"; a two-digit year is 20yy, missing seconds are 0. The controller's own
// form is read by parseTimestamp before this is tried.
QDateTime spreadsheetTimestamp(const QString& t) {
    static const char* const shapes[] = {"00.00.00 00:00", "00.00.0000 00:00", "00.00.00 00:00:00"};
    for (const char* shape : shapes) {
        const qsizetype len = qsizetype(std::strlen(shape));
        if (t.size() != len) continue;
        bool fits = true;
        for (qsizetype i = 0; i < len && fits; ++i) {
            const ushort c = t.at(i).unicode();
            fits = shape[i] == '0' ? (c >= '0' && c <= '9') : c == ushort(shape[i]);
        }
        if (!fits) continue;
        auto num = [&](qsizetype pos, qsizetype n) {
            int v = 0;
            for (qsizetype i = 0; i < n; ++i)
                v = v * 10 + (t.at(pos + i).unicode() - '0');
            return v;
        };
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        const qsizetype yearDigits = blank - 6;
        const int year = yearDigits == 2 ? 2000 + num(6, 2) : num(6, 4);
        const QDate d(year, num(3, 2), num(0, 2));
        const int hh = num(blank + 1, 2), mm = num(blank + 4, 2);
        const int ss = len - blank == 9 ? num(blank + 7, 2) : 0;
        if (!d.isValid() || hh > 23 || mm > 59 || ss > 59) return {};
        return QDateTime(d, QTime(hh, mm, ss), Qt::UTC);
    }
    return {};
}

// German digit grouping as a spreadsheet writes it: 1 to 3 digits, then "." and three digits,
// repeated, then "," and decimals. Only the unambiguous forms: two groups or more ("1.234.567"),
// or one group with a decimal comma ("16.582,5"); a lone "2.195" is left to the decimal point.
std::optional<double> germanGrouped(QStringView t) {
    auto digit = [&](qsizetype k) {
        return k < t.size() && t.at(k) >= QLatin1Char('0') && t.at(k) <= QLatin1Char('9');
    };
    std::string s;
    qsizetype i = 0;
    while (digit(i))
        s.push_back(char(t.at(i++).unicode()));
    if (i < 1 || i > 3) return std::nullopt;
    int groups = 0;
    while (i < t.size() && t.at(i) == QLatin1Char('.')) {
        if (!digit(i + 1) || !digit(i + 2) || !digit(i + 3) || digit(i + 4)) return std::nullopt;
        for (qsizetype k = i + 1; k < i + 4; ++k)
            s.push_back(char(t.at(k).unicode()));
        i += 4;
        ++groups;
    }
    bool decimals = false;
    if (i < t.size() && t.at(i) == QLatin1Char(',')) {
        s.push_back('.');
        ++i;
        while (digit(i)) {
            s.push_back(char(t.at(i++).unicode()));
            decimals = true;
        }
        if (!decimals) return std::nullopt;
    }
    if (i != t.size() || groups == 0 || (groups == 1 && !decimals)) return std::nullopt;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A text field loses the one "'" that the export put in front of a formula-like text.
QString unguarded(const QString& field) {
    return field.startsWith(QLatin1Char('\'')) && startsLikeFormula(field) ? field.mid(1) : field;
}

// Files that a spreadsheet program saved in its own format, by name or by their first bytes.
bool isSpreadsheetFile(const QString& lowerName, const QByteArray& bytes) {
    for (const char* ext : {".xlsx", ".xls", ".ods"})
        if (lowerName.endsWith(QLatin1String(ext))) return true;
    if (bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return true; // .xls
    // .xlsx and .ods are ZIP archives; their member names tell them from other archives.
    return bytes.startsWith(QByteArrayView("PK\x03\x04", 4)) &&
           (bytes.contains(QByteArrayView("xl/")) ||
            bytes.contains(QByteArrayView("opendocument.spreadsheet")));
}

// A file refused as a whole: which file, then what happened and what to do.
[[noreturn]] void refuse(const QString& fileName, const QString& why, const char* where) {
    throw ZelkError(QStringLiteral("Die Datei „%1“ wird nicht geladen.\n").arg(fileName) + why, where);
}

// A header that a spreadsheet saved as one quoted field, or that holds a byte-order mark read in
// the wrong encoding: the columns of such a file cannot be trusted.
void refuseDamagedHeader(const QString& fileName, const QString& line, const QStringList& header,
                         QChar delim) {
    const QString tail = QStringLiteral(
        " Bitte die ursprüngliche Datei in der Tabellenkalkulation mit dem Zeichensatz „Unicode (UTF-8)“ "
        "und nur „Semikolon“ als Trennzeichen öffnen und als CSV (Trennzeichen Semikolon) speichern.");
    if (line.contains(QStringView(u"\u00EF\u00BB\u00BF")) || line.contains(QChar(0xFEFF)))
        refuse(fileName,
               QStringLiteral("Die Kopfzeile enthält eine falsch gelesene Byte-Reihenfolge-Marke („ï»¿“). "
                              "Wurde die Datei in der Tabellenkalkulation mit falschem Zeichensatz "
                              "geöffnet und wieder gespeichert?") +
                   tail,
               __func__);
    const bool oneField = std::all_of(header.cbegin() + 1, header.cend(),
                                      [](const QString& f) { return f.trimmed().isEmpty(); });
    if (line.trimmed().startsWith(QLatin1Char('"')) && header.first().contains(delim) && oneField)
        refuse(fileName,
               QStringLiteral("Die Kopfzeile ist ein einziges Feld in Anführungszeichen. Wurde die Datei "
                              "in der Tabellenkalkulation mit einem anderen Trennzeichen als Semikolon "
                              "gespeichert?") +
                   tail,
               __func__);
}

// A rinse or temperature row with more fields than its header names: a decimal comma that a
// spreadsheet took for a delimiter ("58,5" saved as "58;5"). Reading on would keep "58" silently.
void refuseExtraFields(const QString& fileName, const QStringList& row, qsizetype columns, qsizetype lineNo) {
    for (qsizetype i = columns; i < row.size(); ++i) {
        if (row.at(i).isEmpty()) continue;
        refuse(fileName,
               QStringLiteral("Zeile %1 hat mehr Felder als die Kopfzeile. Wurde das Komma beim Öffnen in "
                              "der Tabellenkalkulation als Trennzeichen gewählt? Bitte nur „Semikolon“ "
                              "als Trennzeichen wählen und erneut speichern.")
                   .arg(lineNo),
               __func__);
    }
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

namespace {

// A number from_chars finds out of range, as the invariant text s: too large does not read,
// too small reads as zero.
std::optional<double> tinyValue(const std::string& s) {
    const auto ep = s.find('e');
    const std::string mant = s.substr(0, ep);
    long long exp10 = 0;
    if (ep != std::string::npos) {
        const std::string es = s.substr(ep + 1);
        const bool eneg = !es.empty() && es[0] == '-';
        for (char ch : es) {
            if (ch >= '0' && ch <= '9') exp10 = std::min<long long>(exp10 * 10 + (ch - '0'), 1000000000LL);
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
        if (fz == std::string::npos) return 0.0;
        lead = -(long long)fz - 1;
    }
    if (lead + exp10 > 0) return std::nullopt;
    // Underflow: from_chars may refuse subnormals; strtod-free fallback via Qt.
    bool ok = false;
    const double d = QByteArray::fromStdString(s).toDouble(&ok);
    return (ok && std::isfinite(d)) ? d : 0.0;
}

} // namespace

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
    if (const auto grouped = germanGrouped(t.mid(i))) return neg ? -*grouped : *grouped;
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
        const auto small = tinyValue(s);
        if (!small) return std::nullopt;
        v = *small;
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

namespace {

// The body of a CSV file after its header, read row by row by the reader of its kind.
struct CsvBody {
    const QString& fileName;
    const QString& lowerName;
    LineWalker& lines;
    QChar delim;
    qsizetype namedColumns; // a spreadsheet pads every line, the header too, with empty fields
    qsizetype lineCount;
    qsizetype byteCount;
    qsizetype skipped = 0;

    // Room for the rows up front (growing by doubling would hold two copies at once); capped, so
    // a file of empty lines reserves little.
    qsizetype rowsHint(qsizetype minRowBytes) const {
        return std::min(lineCount, byteCount / minRowBytes + 1);
    }
};

// Unused room is given back at the end.
bool tooRoomy(size_t size, size_t capacity) {
    return capacity > size + size / 8 + 16;
}

TempRecord readTemperatures(CsvBody& body) {
    TempRecord rec;
    rec.labels.reserve(body.rowsHint(8));
    rec.values.reserve(size_t(body.rowsHint(8)));
    const qsizetype columns = std::max<qsizetype>(body.namedColumns, 2);
    QString line;
    while (body.lines.next(line)) {
        const QStringList row = splitCsvLine(line, body.delim);
        refuseExtraFields(body.fileName, row, columns, body.lines.lineNo());
        // An empty or unreadable temperature is a missing reading: the row stays, so the gap
        // breaks a run beyond the limit as the controller's -127 does.
        if (row.size() < 2 || (row.at(0).trimmed().isEmpty() && row.at(1).trimmed().isEmpty())) {
            ++body.skipped;
            continue;
        }
        rec.labels.append(unguarded(row.at(0)));
        rec.values.push_back(toDblOrNull(row.at(1)).value_or(kAbsentTemp));
    }
    if (tooRoomy(rec.values.size(), rec.values.capacity())) {
        rec.labels.squeeze();
        rec.values.shrink_to_fit();
    }
    rec.range = letterFromName(body.lowerName, QLatin1String("temperaturstatistik_"), QLatin1String("dwmya"));
    rec.total = qint32(std::min<qsizetype>(rec.labels.size(), std::numeric_limits<qint32>::max()));
    return rec;
}

RinseRecord readRinses(CsvBody& body) {
    RinseRecord rec;
    rec.labels.reserve(body.rowsHint(8));
    rec.counts.reserve(size_t(body.rowsHint(8)));
    rec.secs.reserve(size_t(body.rowsHint(8)));
    // The seconds column is optional: a short header does not make it an extra field.
    const qsizetype columns = std::max<qsizetype>(body.namedColumns, 3);
    QString line;
    while (body.lines.next(line)) {
        const QStringList row = splitCsvLine(line, body.delim);
        refuseExtraFields(body.fileName, row, columns, body.lines.lineNo());
        const auto c = row.size() < 2 ? std::nullopt : toDblOrNull(row.at(1));
        if (!c) {
            ++body.skipped;
            continue;
        }
        std::optional<double> s;
        if (row.size() >= 3) s = toDblOrNull(row.at(2));
        rec.labels.append(unguarded(row.at(0)));
        rec.counts.push_back(*c);
        rec.secs.push_back(s.value_or(0.0));
    }
    if (tooRoomy(rec.counts.size(), rec.counts.capacity())) {
        rec.labels.squeeze();
        rec.counts.shrink_to_fit();
        rec.secs.shrink_to_fit();
    }
    rec.mode = letterFromName(body.lowerName, QLatin1String("spuelstatistik_"), QLatin1String("hdmy"));
    if (rec.mode.isEmpty() && !rec.labels.isEmpty()) rec.mode = modeFromLabel(rec.labels.first());
    return rec;
}

// Newest first, events without a time last: sort keys, then move the events into place.
void sortNewestFirst(std::vector<EventRecord>& ev) {
    std::vector<std::pair<qint64, size_t>> keys(ev.size());
    for (size_t i = 0; i < ev.size(); ++i)
        keys[i] = {ev[i].hasTime() ? ev[i].Zeit.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i};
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
}

LogRecord readLog(CsvBody& body, bool threeColumns) {
    LogRecord rec;
    rec.aktiv = true;
    std::vector<EventRecord>& ev = rec.events;
    ev.reserve(size_t(body.rowsHint(16)));
    KatPool kats;
    QString line;
    while (body.lines.next(line)) {
        const QStringList row = splitCsvLine(line, body.delim);
        if (row.size() < 2) {
            ++body.skipped;
            continue;
        }
        ev.push_back(makeEvent(unguarded(row.at(0).trimmed()),
                               unguarded(row.at(threeColumns && row.size() >= 3 ? 2 : 1)), &kats));
        EventRecord& e = ev.back();
        if (!e.hasTime()) e.Zeit = spreadsheetTimestamp(e.ZeitText);
    }
    if (tooRoomy(ev.size(), ev.capacity())) ev.shrink_to_fit();
    sortNewestFirst(ev);
    rec.total = qint32(std::min<size_t>(ev.size(), size_t(std::numeric_limits<qint32>::max())));
    return rec;
}

} // namespace

ImportKind importCsvBytes(const QString& fileName, const QByteArray& bytes, Session& session,
                          qsizetype* skipped) {
    const QString lowerName = fileName.toLower();
    if (isSpreadsheetFile(lowerName, bytes))
        refuse(fileName,
               QStringLiteral("Tabellenkalkulationsdateien werden nicht gelesen. Bitte in der "
                              "Tabellenkalkulation als CSV (Trennzeichen Semikolon) speichern."),
               __func__);
    LineWalker lines(bytes, fileName);
    QString line;
    if (!lines.next(line)) failEmpty();
    const QChar delim = chooseDelimiter(line);
    const QStringList headerFields = splitCsvLine(line, delim);
    refuseDamagedHeader(fileName, line, headerFields, delim);
    const QString header = headerFields.join(QLatin1Char(';')).toLower();
    qsizetype namedColumns = headerFields.size();
    while (namedColumns > 0 && headerFields.at(namedColumns - 1).trimmed().isEmpty())
        --namedColumns;
    const qsizetype lineCount = qsizetype(std::count(bytes.cbegin(), bytes.cend(), '\n')) + 1;
    CsvBody body{fileName, lowerName, lines, delim, namedColumns, lineCount, bytes.size()};

    // Each reader builds the whole record first: a failing import must leave the session untouched.
    ImportKind kind;
    if (header.contains(QLatin1String("temperatur"))) {
        session.data.temp = readTemperatures(body);
        kind = ImportKind::Temperature;
    } else if (header.contains(QLatin1String("anzahl"))) {
        session.data.spuel = readRinses(body);
        kind = ImportKind::Rinse;
    } else if (header.contains(QLatin1String("ereignis")) || header.contains(QLatin1String("zeitstempel"))) {
        session.data.log = readLog(body, header.contains(QLatin1String("ereignisart")));
        // A log from a CSV file does not tell when it was read.
        session.retrieved = QDateTime();
        kind = ImportKind::Log;
    } else {
        ZELK_FAIL(
            QStringLiteral("Unbekanntes Dateiformat: %1\nErwartet werden CSV-Dateien aus der Zelk-Control "
                           "(Spül-, Temperatur-, Logstatistik) oder eine Zelk-Statistik-Sitzung (.json).")
                .arg(fileName));
    }
    session.name = QStringLiteral("Datei: ") + fileName;
    session.host.clear();
    if (skipped) *skipped = body.skipped;
    return kind;
}

ImportKind importFile(const QString& path, Session& session, qsizetype* skipped) {
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
        restoreSession(path, session);
        if (skipped) *skipped = 0;
        return ImportKind::Session;
    }
    return importCsvBytes(fileName, readWholeFile(path), session, skipped);
}

ImportKind importGivenFile(const QString& path, Session& session, qsizetype* skipped) {
    try {
        return importFile(path, session, skipped);
    } catch (const ZelkError& e) {
        if (e.message().contains(path)) throw;
        throw withLine(e, QStringLiteral("Datei: „%1“").arg(path));
    }
}

QString importKindKey(ImportKind kind) {
    switch (kind) {
    case ImportKind::Rinse:
        return tabKey(Tab::Rinse);
    case ImportKind::Temperature:
        return tabKey(Tab::Temperature);
    case ImportKind::Log:
        return tabKey(Tab::Log);
    case ImportKind::Session:
        break;
    }
    return QStringLiteral("sitzung");
}

QString skippedRowsText(qsizetype rows) {
    return rows == 1 ? QStringLiteral("1 Zeile übersprungen")
                     : QStringLiteral("%1 Zeilen übersprungen").arg(rows);
}

} // namespace zelk
