/*
 * Builds the CSV text of each statistics tab and writes text files as UTF-8 with a byte-order mark
 * through replaceFile. getCsv picks the record of the tab, writes a header and then one row per
 * label. Every text field from the controller passes through startsLikeFormula and gets one extra
 * apostrophe when it looks like a formula; the import's unguarded removes exactly that one. The
 * file also builds file names: the time stamp and safeName.
 */
#include "files/csv.h"

#include "core/errors.h"
#include "core/eval.h"
#include "core/filewrite.h"
#include "core/numfmt.h"
#include "files/import.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace zelk {
namespace {

const QLatin1String kEol("\r\n");

// A value vector shorter than the labels reads as 0 past its end, so every label still gets a
// complete row.
double at(const std::vector<double>& v, qsizetype i) {
    return i < qsizetype(v.size()) ? v[size_t(i)] : 0.0;
}

// Text columns only: controller texts come from the network and must not become live formulas
// when the file is opened in a spreadsheet.
void appendText(QString& out, const QString& text) {
    if (startsLikeFormula(text)) out += QLatin1Char('\'');
    out += text;
}

// With guard set, the apostrophe goes inside the quotes. Example: =a"b becomes "'=a""b".
void appendQuoted(QString& out, const QString& text, bool guard) {
    out += QLatin1Char('"');
    if (guard && startsLikeFormula(text)) out += QLatin1Char('\'');
    if (text.contains(QLatin1Char('"')))
        out += QString(text).replace(QLatin1Char('"'), QLatin1String("\"\""));
    else
        out += text;
    out += QLatin1Char('"');
}

} // namespace

QString getCsv(Tab tab, const Session& session, const QString& filter) {
    const DataSet& d = session.data;
    QString out;
    if (tab == Tab::Rinse) {
        // An empty static record lets an unloaded slot produce the header alone.
        static const RinseRecord none;
        const RinseRecord& r = d.spuel ? *d.spuel : none; // unloaded: header alone
        const QLocale loc = userLocale();
        out.reserve(64 + r.labels.size() * 24);
        out += QStringLiteral("Zeitraum;Anzahl Spülungen;Spülzeit gesamt (s)");
        out += kEol;
        for (qsizetype i = 0; i < r.labels.size(); ++i) {
            appendText(out, r.labels.at(i));
            out += QLatin1Char(';');
            out += fmtGeneral(at(r.counts, i), loc);
            out += QLatin1Char(';');
            out += fmtGeneral(at(r.secs, i), loc);
            out += kEol;
        }
    } else if (tab == Tab::Temperature) {
        static const TempRecord none;
        const TempRecord& r = d.temp ? *d.temp : none;
        out.reserve(32 + r.labels.size() * 16);
        out += QStringLiteral("Zeit;Temperatur (°C)");
        out += kEol;
        for (qsizetype i = 0; i < r.labels.size(); ++i) {
            appendText(out, r.labels.at(i));
            out += QLatin1Char(';');
            out += formatOneDecimal(at(r.values, i));
            out += kEol;
        }
    } else {
        // Without a log, the view is empty and only the header is written.
        const std::vector<const EventRecord*> view =
            d.log ? getLogView(*d.log, filter) : std::vector<const EventRecord*>();
        out.reserve(32 + qsizetype(view.size()) * 48);
        out += QStringLiteral("Zeitstempel;Ereignis");
        out += kEol;
        // Stored newest first; the file lists the oldest event first.
        for (auto it = view.rbegin(); it != view.rend(); ++it) {
            appendQuoted(out, (*it)->ZeitText, true);
            out += QLatin1Char(';');
            appendQuoted(out, (*it)->Text, true);
            out += kEol;
        }
    }
    return out;
}

void writeUtf8(const QString& path, const QString& text) {
    // replaceFile gets the byte-order mark and the text as two parts and returns an empty reason
    // on success.
    const QString reason = replaceFile(path, {QByteArrayView("\xEF\xBB\xBF", 3), text.toUtf8()});
    if (!reason.isEmpty())
        throw ZelkError(
            writeFailureText(reason,
                             QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                                 .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason)),
            "writeUtf8");
}

QString csvTextField(const QString& text) {
    // Example: =1;2 becomes '=1;2 and then, because of the ';', is written as "'=1;2".
    QString t = startsLikeFormula(text) ? QLatin1Char('\'') + text : text;
    // Names, places and messages are free text: quoted where they hold a separator, quote or line break.
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r')))
        return quoteCsvField(t);
    return t;
}

QString quoteCsvField(const QString& text) {
    QString out;
    appendQuoted(out, text, false);
    return out;
}

// Leading apostrophes are skipped, so '=x counts as a formula again and receives another
// apostrophe. An empty text or one made only of apostrophes is false.
bool startsLikeFormula(const QString& text) {
    qsizetype k = 0;
    while (k < text.size() && text.at(k) == QLatin1Char('\''))
        ++k;
    if (k == text.size()) return false;
    switch (text.at(k).unicode()) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r':
        return true;
    // A negative number such as -5 or -1,5 is plain data. Text that does not parse, such as -x, or
    // that parses to infinity, such as -Infinity, is treated as a formula.
    case '-': {
        const auto v = toDblOrNull(text.mid(k));
        return !v || !std::isfinite(*v);
    }
    default:
        return false;
    }
}

QString csvName(Tab tab, const Session& session) {
    const DataSet& d = session.data;
    // Without the record, the mode is empty, giving for example
    // "spuelstatistik__20240501_1403.csv".
    if (tab == Tab::Rinse)
        return QStringLiteral("spuelstatistik_%1_%2.csv").arg(d.spuel ? d.spuel->mode : QString(), stamp());
    if (tab == Tab::Temperature)
        return QStringLiteral("temperaturstatistik_%1_%2.csv")
            .arg(d.temp ? d.temp->range : QString(), stamp());
    return QStringLiteral("logfile_%1.csv").arg(stamp());
}

QString stamp() {
    // The C locale keeps the digits ASCII whatever the user's regional settings are.
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd_HHmm"));
}

QString safeName(const QString& name) {
    QString s = name;
    for (QChar& c : s) {
        const QChar::Category cat = c.category();
        // Per UTF-16 unit: a surrogate half is no letter and becomes "_" on its own.
        const bool word = c.isLetter() || cat == QChar::Mark_NonSpacing ||
                          cat == QChar::Number_DecimalDigit || cat == QChar::Punctuation_Connector ||
                          c == QLatin1Char('-');
        if (!word) c = QLatin1Char('_');
    }
    // Names of up to 64 units are returned only cleaned, with no hash added.
    if (s.size() <= kMaxSafeName) return s;
    // A letter may take three bytes in UTF-8: 64 units stay below 200 bytes.
    const QByteArray hash =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
    // 55 units + "_" + 8 hex digits = 64 units, exactly kMaxSafeName.
    return s.left(kMaxSafeName - 9) + QLatin1Char('_') + QString::fromLatin1(hash);
}

} // namespace zelk
