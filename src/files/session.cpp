/*
 * Turns a controller session (name, host, retrieval time and the optional rinse, temperature and
 * log records) into JSON text and restores it from bytes. getSessionJson builds the text with the
 * Writer class; jsonString escapes strings, and jsonNumber writes non-finite numbers as strings.
 * restoreSessionBytes decodes and parses the text inside a list and rejects object names that
 * differ only in case. It then reads members case-insensitively through Members, which converts
 * values loosely and fails through ZELK_FAIL with a message naming the entry's path. The session
 * is changed step by step, so a failure partway leaves the fields already set.
 */
#include "files/session.h"

#include "core/errors.h"
#include "core/numfmt.h"
#include "core/textdecode.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace zelk {
namespace {

// ---------------------------------------------------------------- writing

const QLatin1String kEol("\r\n");

QString jsonString(const QString& s) {
    QString out;
    // Room for the text plus its two quotes; escapes may still make it grow.
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        switch (u) {
        case '"':
            out += QLatin1String("\\\"");
            continue;
        case '\\':
            out += QLatin1String("\\\\");
            continue;
        case '\n':
            out += QLatin1String("\\n");
            continue;
        case '\r':
            out += QLatin1String("\\r");
            continue;
        case '\t':
            out += QLatin1String("\\t");
            continue;
        case '\b':
            out += QLatin1String("\\b");
            continue;
        case '\f':
            out += QLatin1String("\\f");
            continue;
        case '\'':
            out += QLatin1String("\\u0027");
            continue;
        case '<':
            out += QLatin1String("\\u003c");
            continue;
        case '>':
            out += QLatin1String("\\u003e");
            continue;
        case '&':
            out += QLatin1String("\\u0026");
            continue;
        default:
            break;
        }
        bool escape = c.category() == QChar::Other_Control;
        // A lone surrogate has no UTF-8 form: escaped, it survives the file unchanged.
        if (c.isHighSurrogate()) {
            // A valid surrogate pair is copied as is, both units together, and i skips the low
            // one.
            if (i + 1 < n && s.at(i + 1).isLowSurrogate()) {
                out += c;
                out += s.at(++i);
                continue;
            }
            escape = true;
        } else if (c.isLowSurrogate()) {
            escape = true;
        }
        if (escape)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// JSON has no NaN or infinity; such a value is written as a string so that the file stays
// readable JSON, and the reader turns exactly these strings back into the value.
QString jsonNumber(double v) {
    // Quoted, so that the reader's toReal sees a string and can map the three non-finite texts
    // back.
    if (!std::isfinite(v)) return jsonString(fmtRoundTrip(v));
    return fmtRoundTrip(v);
}

// Builds indented JSON with CRLF line ends and four spaces per level. m_first records whether the
// open container has a member yet, so commas fall only between members and an empty container
// closes on its own line. The caller must pair each open with a close and call item before each
// value.
class Writer {
public:
    QString out;

    // Writes no newline; the first item does that, so an empty container stays "{}" or "[]".
    void open(QChar brace) {
        out += brace;
        ++m_level;
        m_first = true;
    }
    void close(QChar brace) {
        --m_level;
        // After at least one member, the closing brace goes on its own line at the outer level's
        // indent.
        if (!m_first) {
            out += kEol;
            indent();
        }
        out += brace;
        // The closed container counts as a member of its parent, so the parent's next item writes
        // a comma.
        m_first = false;
    }
    // Starts a member of an object (name may be empty for an array element).
    void item(const QString& name = QString()) {
        if (!m_first) out += QLatin1Char(',');
        out += kEol;
        indent();
        m_first = false;
        // isNull, not isEmpty: the default QString() marks an array element, while an empty but
        // non-null name would still be written as the key "".
        if (!name.isNull()) {
            out += jsonString(name);
            out += QLatin1String(":  ");
        }
    }
    void raw(const QString& s) { out += s; }
    void member(const QString& name, const QString& rawValue) {
        item(name);
        raw(rawValue);
    }
    void stringArray(const QString& name, const QStringList& list) {
        item(name);
        // An empty list is written as "[]" on the same line as its name.
        if (list.isEmpty()) return raw(QStringLiteral("[]"));
        open(QLatin1Char('['));
        for (const QString& s : list)
            member(QString(), jsonString(s));
        close(QLatin1Char(']'));
    }
    void numberArray(const QString& name, const std::vector<double>& list) {
        item(name);
        if (list.empty()) return raw(QStringLiteral("[]"));
        open(QLatin1Char('['));
        for (double v : list)
            member(QString(), jsonNumber(v));
        close(QLatin1Char(']'));
    }

private:
    void indent() { out += QString(4 * m_level, QLatin1Char(' ')); }
    int m_level = 0;
    bool m_first = true;
};

// Plain decimal digits with a sign, no grouping.
QString whole(qint32 v) {
    return QString::number(v);
}

// ---------------------------------------------------------------- reading

QString jsonErrorText(QJsonParseError::ParseError e) {
    // German texts for Qt's parse error codes; codes not listed fall back to a general syntax
    // error.
    switch (e) {
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("Objekt nicht abgeschlossen");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("„:“ fehlt nach einem Namen");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("Liste nicht abgeschlossen");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("„,“ fehlt zwischen zwei Werten");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("ungültiger Wert");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("Text endet mitten in einer Zahl");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("ungültige Zahl");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("ungültige Escape-Folge");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("ungültiges UTF-8 in einem Text");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("Text nicht abgeschlossen");
    case QJsonParseError::MissingObject:
        return QStringLiteral("Objekt erwartet");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("zu tief verschachtelt");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("Dokument zu groß");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("unerwartete Zeichen nach dem Ende");
    default:
        return QStringLiteral("Syntaxfehler");
    }
}

[[noreturn]] void failInvalid(const QString& path, const QString& what) {
    // Gives texts such as: Der Eintrag „spuel.total“ der Sitzungsdatei ist keine ganze Zahl.
    ZELK_FAIL(QStringLiteral("Der Eintrag „%1“ der Sitzungsdatei %2.").arg(path, what));
}

// Names are matched without regard to case; two names that differ only in case are ambiguous.
void checkNames(const QJsonValue& v, int depth = 0) {
    // Only a guard against runaway recursion.
    if (depth > 2000) return; // the parser refuses deeper documents anyway
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (const auto& e : a)
            checkNames(e, depth + 1);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // One map per object, so the same name in different objects is allowed.
        QHash<QString, QString> seen;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key().toLower();
            auto prev = seen.constFind(key);
            // For example, "Name" and "name" in one object fail, and the message gives both as
            // spelled in the file.
            if (prev != seen.constEnd())
                ZELK_FAIL(QStringLiteral(
                              "Die Sitzungsdatei enthält die Einträge „%1“ und „%2“, die sich nur in der "
                              "Groß-/Kleinschreibung unterscheiden.")
                              .arg(*prev, it.key()));
            seen.insert(key, it.key());
            checkNames(it.value(), depth + 1);
        }
    }
}

// An object read by member names without regard to case; `path` names it in messages.
class Members {
public:
    // Keys are lower-cased, so every lookup must pass a lower-case name. Case duplicates have
    // already been rejected by checkNames, so insert never overwrites a key here.
    Members(const QJsonObject& o, QString path) : m_path(std::move(path)) {
        for (auto it = o.begin(); it != o.end(); ++it)
            m_map.insert(it.key().toLower(), it.value());
    }
    bool has(const QString& name) const { return m_map.contains(name); }
    QJsonValue get(const QString& name) const {
        auto it = m_map.constFind(name);
        // A missing member fails with its dotted path, for example "spuel.total".
        if (it == m_map.constEnd())
            ZELK_FAIL(QStringLiteral("In der Sitzungsdatei fehlt der Eintrag „%1“.").arg(pathOf(name)));
        return *it;
    }
    QString pathOf(const QString& name) const {
        // With path "log.events[3]" and name "t", this gives "log.events[3].t".
        return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
    }

    QString text(const QString& name) const { return toText(get(name), pathOf(name)); }
    double real(const QString& name) const { return toReal(get(name)); }
    qint32 whole(const QString& name) const { return toWholeChecked(get(name), pathOf(name)); }
    // True for true, a non-zero number or any non-empty string, even "0". False for false and
    // null. Arrays and objects fail.
    bool truth(const QString& name) const {
        const QJsonValue v = get(name);
        switch (v.type()) {
        case QJsonValue::Bool:
            return v.toBool();
        case QJsonValue::Double:
            return v.toDouble() != 0.0;
        case QJsonValue::String:
            return !v.toString().isEmpty();
        case QJsonValue::Null:
            return false;
        default:
            // failInvalid never returns, so the switch needs no value after it.
            failInvalid(pathOf(name), QStringLiteral("ist kein Wahrheitswert"));
        }
    }
    QStringList texts(const QString& name) const {
        const QList<QJsonValue> a = jsonList(get(name));
        QStringList out;
        out.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            out.append(toText(a.at(i), QStringLiteral("%1[%2]").arg(pathOf(name)).arg(i)));
        return out;
    }
    std::vector<double> reals(const QString& name) const {
        const QList<QJsonValue> a = jsonList(get(name));
        std::vector<double> out;
        out.reserve(size_t(a.size()));
        for (const auto& e : a)
            out.push_back(toReal(e));
        return out;
    }

    // Temperatures: null, "" and what does not read as a number are missing readings, not 0 °C.
    std::vector<double> temperatures(const QString& name) const {
        const QList<QJsonValue> a = jsonList(get(name));
        std::vector<double> out;
        out.reserve(size_t(a.size()));
        for (const auto& e : a) {
            const bool number =
                e.isDouble() ||
                (e.isString() && (toDblChecked(e.toString()) || isNonFiniteText(e.toString())));
            out.push_back(number ? toReal(e) : kAbsentTemp);
        }
        return out;
    }
    static bool toDblChecked(const QString& s) {
        bool ok = false;
        toDbl(s, &ok);
        return ok;
    }
    static bool isNonFiniteText(const QString& s) {
        return s == QLatin1String("NaN") || s == QLatin1String("Infinity") || s == QLatin1String("-Infinity");
    }

    // The number coercion, plus the three strings that the writer uses for non-finite values.
    static double toReal(const QJsonValue& v) {
        if (v.isString()) {
            const QString s = v.toString();
            if (s == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
            if (s == QLatin1String("Infinity")) return std::numeric_limits<double>::infinity();
            if (s == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
        }
        return toDbl(v);
    }
    static QString toText(const QJsonValue& v, const QString& path) {
        // Only arrays and objects are refused; other scalars are turned into text by jsonText.
        if (v.isArray() || v.isObject()) failInvalid(path, QStringLiteral("ist kein Text"));
        return jsonText(v);
    }
    static qint32 toWholeChecked(const QJsonValue& v, const QString& path) {
        double d = 0;
        // null counts as 0, not as an error.
        if (v.isNull()) return 0;
        if (v.isDouble()) {
            d = v.toDouble();
        } else if (v.isString()) {
            // Invariant number text: sign, digits (commas as thousands separators), point, exponent.
            static const QRegularExpression re(QStringLiteral(
                "^\\s*[+-]?(?:[0-9][0-9,]*(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\s*$"));
            const QString s = v.toString();
            if (!re.match(s).hasMatch())
                failInvalid(path, QStringLiteral("ist keine Zahl: „%1“").arg(s.left(40)));
            QString clean = s.trimmed();
            clean.remove(QLatin1Char(','));
            bool ok = false;
            d = clean.toDouble(&ok);
            // For example, "1e999" does not read, becomes infinity, and so fails in toWhole with
            // the range message below.
            if (!ok) d = std::numeric_limits<double>::infinity(); // too large to read: out of range
        } else {
            failInvalid(path, QStringLiteral("ist keine ganze Zahl"));
        }
        try {
            // toWhole's ZelkError is replaced by a message that names this entry.
            return toWhole(d);
        } catch (const ZelkError&) {
            failInvalid(path, QStringLiteral("liegt außerhalb des Bereichs einer 32-Bit-Ganzzahl"));
        }
    }

private:
    QString m_path;
    QHash<QString, QJsonValue> m_map;
};

// false, 0, "", [] and null count as "no record"; an object is one; anything else is broken.
std::optional<Members> recordOf(const Members& top, const QString& name) {
    // The record's key must be present even when it holds no record; get fails otherwise.
    const QJsonValue v = top.get(name);
    switch (v.type()) {
    case QJsonValue::Object:
        return Members(v.toObject(), name);
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::Bool:
        if (!v.toBool()) return std::nullopt;
        break;
    case QJsonValue::Double:
        if (v.toDouble() == 0.0) return std::nullopt;
        break;
    case QJsonValue::String:
        if (v.toString().isEmpty()) return std::nullopt;
        break;
    case QJsonValue::Array:
        if (v.toArray().isEmpty()) return std::nullopt;
        break;
    default:
        break;
    }
    // Reached for true, a non-zero number, a non-empty string or list, and any other type.
    failInvalid(name, QStringLiteral("ist kein Datensatz"));
}

// The retrieval a session file keeps: "abgerufen" (empty: unknown); files without it were saved
// right after their load, so their save time ("gespeichert") stands for it.
QDateTime storedRetrieval(const Members& top) {
    // "abgerufen" is preferred even when its value is unusable; "gespeichert" is used only when
    // that key is absent.
    const QString key =
        top.has(QStringLiteral("abgerufen")) ? QStringLiteral("abgerufen") : QStringLiteral("gespeichert");
    if (!top.has(key)) return QDateTime();
    const QJsonValue v = top.get(key);
    // A non-string value gives an unknown time, not an error.
    if (!v.isString()) return QDateTime();
    // Date and time apart: a local time in the hour skipped in spring is still a time here.
    const QString text = v.toString().trimmed();
    // Only exactly "yyyy-MM-ddTHH:mm:ss" is accepted; an empty text, milliseconds or an offset
    // change the length and give an unknown time.
    if (text.size() != 19 || text.at(10) != QLatin1Char('T')) return QDateTime();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) return QDateTime();
    // UTC only carries the digits without a conversion, so a time in the skipped hour stays as
    // written.
    return QDateTime(date, time, Qt::UTC); // a wall-clock time, as the log's times are kept
}

} // namespace

QString getSessionJson(const Session& s) {
    Writer w;
    w.open(QLatin1Char('{'));
    // The reader requires this text, compared without regard to case.
    w.member(QStringLiteral("format"), jsonString(QStringLiteral("Zelk-Statistik")));
    w.member(QStringLiteral("version"), QStringLiteral("1"));
    w.member(QStringLiteral("host"), jsonString(s.host));
    w.member(QStringLiteral("name"), jsonString(s.name));
    const QString stamp = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
    // The C locale keeps the digits and separators independent of the user's locale, in the same
    // form storedRetrieval reads.
    w.member(QStringLiteral("gespeichert"),
             jsonString(QLocale::c().toString(QDateTime::currentDateTime(), stamp)));
    // The time the data was read, so a saved session is checked as the load that made it.
    w.member(QStringLiteral("abgerufen"),
             jsonString(s.retrieved.isValid() ? QLocale::c().toString(s.retrieved, stamp) : QString()));

    // The name is written first, then either the object or a raw null, which recordOf reads as no
    // record.
    w.item(QStringLiteral("spuel"));
    if (const auto& r = s.data.spuel) {
        w.open(QLatin1Char('{'));
        w.member(QStringLiteral("mode"), jsonString(r->mode));
        w.stringArray(QStringLiteral("labels"), r->labels);
        w.numberArray(QStringLiteral("counts"), r->counts);
        w.numberArray(QStringLiteral("secs"), r->secs);
        w.member(QStringLiteral("total"), whole(r->total));
        w.member(QStringLiteral("max"), whole(r->max));
        w.close(QLatin1Char('}'));
    } else {
        w.raw(QStringLiteral("null"));
    }

    w.item(QStringLiteral("temp"));
    if (const auto& r = s.data.temp) {
        w.open(QLatin1Char('{'));
        w.member(QStringLiteral("range"), jsonString(r->range));
        w.stringArray(QStringLiteral("labels"), r->labels);
        w.numberArray(QStringLiteral("values"), r->values);
        w.member(QStringLiteral("total"), whole(r->total));
        w.member(QStringLiteral("max"), whole(r->max));
        w.close(QLatin1Char('}'));
    } else {
        w.raw(QStringLiteral("null"));
    }

    w.item(QStringLiteral("log"));
    if (const auto& r = s.data.log) {
        w.open(QLatin1Char('{'));
        w.member(QStringLiteral("aktiv"), r->aktiv ? QStringLiteral("true") : QStringLiteral("false"));
        w.member(QStringLiteral("total"), whole(r->total));
        w.item(QStringLiteral("events"));
        if (r->events.empty()) {
            w.raw(QStringLiteral("[]"));
        } else {
            w.open(QLatin1Char('['));
            for (const EventRecord& e : r->events) {
                // An array element has no name, so item() is called with the default and the event
                // object opens right after the indent.
                w.item();
                w.open(QLatin1Char('{'));
                w.member(QStringLiteral("t"), jsonString(e.ZeitText));
                w.member(QStringLiteral("e"), jsonString(e.Text));
                w.close(QLatin1Char('}'));
            }
            w.close(QLatin1Char(']'));
        }
        w.close(QLatin1Char('}'));
    } else {
        w.raw(QStringLiteral("null"));
    }
    w.close(QLatin1Char('}'));
    return w.out;
}

void restoreSessionBytes(const QByteArray& bytes, Session& session) {
    const QString notSession = QStringLiteral("Das ist keine Zelk-Statistik-Sitzungsdatei.");
    // Whatever the file's encoding, the parser is given UTF-8.
    const QByteArray utf8 = decodeFileText(bytes, false).toUtf8();

    // Wrapped in a list so that any JSON value may stand at the top; an empty text gives an
    // empty list and so "no session file".
    QJsonParseError err{};
    // The "[" added in front shifts every parser offset by one, so the reported position is
    // reduced by one and kept from going below 0.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + utf8 + QByteArray("\n]"), &err);
    if (err.error != QJsonParseError::NoError)
        ZELK_FAIL(QStringLiteral("Die Sitzungsdatei ist kein gültiges JSON: %1 (an Stelle %2).")
                      .arg(jsonErrorText(err.error))
                      .arg(std::max(0, err.offset - 1)));
    const QJsonArray wrap = doc.array();
    // A text such as "1,2" parses to two values inside the list and is refused.
    if (wrap.size() > 1)
        ZELK_FAIL(QStringLiteral("Die Sitzungsdatei ist kein gültiges JSON: mehrere Werte."));
    // An empty or blank file gives "[\n]", an empty list, and so counts as no session file.
    if (wrap.isEmpty()) ZELK_FAIL(notSession);
    const QJsonValue rootValue = wrap.at(0);
    // Runs before any Members is built, so case duplicates anywhere in the file fail before any
    // value is read.
    checkNames(rootValue);

    if (!rootValue.isObject()) ZELK_FAIL(notSession);
    const Members top(rootValue.toObject(), QString());
    const QJsonValue format =
        top.has(QStringLiteral("format")) ? top.get(QStringLiteral("format")) : QJsonValue();
    if (!format.isString() ||
        format.toString().compare(QLatin1String("Zelk-Statistik"), Qt::CaseInsensitive) != 0)
        ZELK_FAIL(notSession);

    // From here on the file's controller is current and every step leaves what it did.
    const QString name = top.text(QStringLiteral("name"));
    // Name and host are both read before either is stored, so a bad host leaves the session
    // unchanged.
    const QString host = top.text(QStringLiteral("host"));
    session.name = name;
    session.host = host;
    // Cleared before reading the records, so records that are absent from the file do not remain
    // from the previous session.
    session.data.clear();
    session.retrieved = storedRetrieval(top);

    // Each record is stored only after it is fully read, so a failure in one leaves it empty while
    // earlier records stay.
    if (const auto m = recordOf(top, QStringLiteral("spuel"))) {
        RinseRecord r;
        r.mode = m->text(QStringLiteral("mode"));
        r.labels = m->texts(QStringLiteral("labels"));
        r.counts = m->reals(QStringLiteral("counts"));
        r.secs = m->reals(QStringLiteral("secs"));
        // total and max read null as 0 and fail for fractions outside toWhole's range.
        r.total = m->whole(QStringLiteral("total"));
        r.max = m->whole(QStringLiteral("max"));
        session.data.spuel = std::move(r);
    }
    if (const auto m = recordOf(top, QStringLiteral("temp"))) {
        TempRecord r;
        r.range = m->text(QStringLiteral("range"));
        r.labels = m->texts(QStringLiteral("labels"));
        r.values = m->temperatures(QStringLiteral("values"));
        r.total = m->whole(QStringLiteral("total"));
        r.max = m->whole(QStringLiteral("max"));
        session.data.temp = std::move(r);
    }
    if (const auto m = recordOf(top, QStringLiteral("log"))) {
        LogRecord r;
        // events is required once log is a record.
        const QList<QJsonValue> events = jsonList(m->get(QStringLiteral("events")));
        r.events.reserve(size_t(events.size()));
        // One pool for the whole log, handed to each makeEvent call.
        KatPool kats;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const QString path = QStringLiteral("log.events[%1]").arg(i);
            // A non-object event fails with its path, for example "log.events[4]".
            if (!events.at(i).isObject()) failInvalid(path, QStringLiteral("ist kein Ereignis"));
            const Members ev(events.at(i).toObject(), path);
            const QString t = ev.text(QStringLiteral("t"));
            r.events.push_back(makeEvent(t, ev.text(QStringLiteral("e")), &kats));
        }
        // aktiv and total are read only after all events have been read.
        r.aktiv = m->truth(QStringLiteral("aktiv"));
        r.total = m->whole(QStringLiteral("total"));
        session.data.log = std::move(r);
    }
}

void restoreSession(const QString& path, Session& session) {
    // Read errors from readWholeFile are thrown to the caller unchanged.
    restoreSessionBytes(readWholeFile(path), session);
}

} // namespace zelk
