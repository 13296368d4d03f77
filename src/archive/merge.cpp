#include "archive/merge.h"

#include <QRegularExpression>
#include <algorithm>

namespace zelk {

namespace {
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// German words in the ASCII form of the other text-mode lines.
QString ascii(QString s) {
    s.replace(QChar(0x2013), QLatin1Char('-'));
    s.replace(QStringLiteral("ä"), QStringLiteral("ae")).replace(QStringLiteral("ö"), QStringLiteral("oe"));
    s.replace(QStringLiteral("ü"), QStringLiteral("ue")).replace(QStringLiteral("Ä"), QStringLiteral("Ae"));
    s.replace(QStringLiteral("Ö"), QStringLiteral("Oe")).replace(QStringLiteral("Ü"), QStringLiteral("Ue"));
    s.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    s.replace(QStringLiteral("„"), QStringLiteral("\"")).replace(QStringLiteral("“"), QStringLiteral("\""));
    return s;
}
} // namespace

QString archiveStamp(const QDateTime& t) {
    return t.toString(kStamp);
}

QDateTime fromArchiveStamp(const QString& s) {
    // Read by hand: reading a year back turns tens of thousands of these, and the general
    // format parser is the slowest part of it.
    if (s.size() == 19 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-') &&
        s.at(10) == QLatin1Char(' ') && s.at(13) == QLatin1Char(':') && s.at(16) == QLatin1Char(':')) {
        bool ok = true;
        const auto field = [&](int at, int len) {
            int v = 0;
            for (int i = at; i < at + len; ++i) {
                const QChar c = s.at(i);
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) ok = false;
                v = v * 10 + (c.unicode() - '0');
            }
            return v;
        };
        const QDate d(field(0, 4), field(5, 2), field(8, 2));
        const QTime t(field(11, 2), field(14, 2), field(17, 2));
        if (ok && d.isValid() && t.isValid()) return QDateTime(d, t, Qt::UTC);
    }
    QDateTime t = QDateTime::fromString(s, kStamp);
    t.setTimeSpec(Qt::UTC); // wall-clock time without a zone, as the data set keeps it
    return t;
}

QString archiveDay(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> placeDayLabel(const QString& label, const QDate& retrievalDay) {
    static const QRegularExpression re(QStringLiteral("^(\\d\\d)\\.(\\d\\d)\\.$"));
    const auto m = re.match(label);
    if (!m.hasMatch() || !retrievalDay.isValid()) return std::nullopt;
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt();
    // A 29 February may lie up to eight years back; anything else at most one.
    for (int year = retrievalDay.year(); year >= retrievalDay.year() - 8; --year) {
        const QDate d(year, month, day);
        if (d.isValid() && d <= retrievalDay) return d;
    }
    return std::nullopt;
}

std::optional<QDateTime> placeTimeLabel(const QString& label, const QDateTime& retrieval) {
    static const QRegularExpression re(QStringLiteral("^(\\d\\d):(\\d\\d)$"));
    const auto m = re.match(label);
    if (!m.hasMatch() || !retrieval.isValid()) return std::nullopt;
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt());
    if (!time.isValid()) return std::nullopt;
    QDateTime t(retrieval.date(), time, retrieval.timeSpec());
    if (t > retrieval) t = t.addDays(-1);
    return t;
}

PlacedLoad placeLoad(const DataSet& data, const QDateTime& retrieval) {
    PlacedLoad out;
    if (const auto& r = data.spuel) {
        if (r->mode != QLatin1String("d")) {
            out.notArchived << QStringLiteral("Spülstatistik (nur der Zeitraum Tag wird archiviert)");
        } else {
            int unplaced = 0;
            for (int i = 0; i < r->labels.size(); ++i) {
                const auto day = placeDayLabel(r->labels.at(i), retrieval.date());
                if (!day) {
                    ++unplaced;
                    continue;
                }
                const size_t k = size_t(i);
                out.rinse.push_back(
                    {*day, k < r->counts.size() ? r->counts[k] : 0.0, k < r->secs.size() ? r->secs[k] : 0.0});
            }
            if (unplaced > 0)
                out.notArchived
                    << QStringLiteral("%1 Tage der Spülstatistik ohne lesbares Datum").arg(unplaced);
        }
    }
    if (const auto& t = data.temp) {
        if (t->range != QLatin1String("d")) {
            out.notArchived << QStringLiteral("Temperaturen (nur der Bereich Tag wird archiviert)");
        } else {
            int unplaced = 0;
            for (int i = 0; i < t->labels.size() && size_t(i) < t->values.size(); ++i) {
                const auto at = placeTimeLabel(t->labels.at(i), retrieval);
                if (!at) {
                    ++unplaced;
                    continue;
                }
                const double v = t->values[size_t(i)];
                out.temps.push_back({*at, isTemperatureReading(v) ? std::optional<double>(v) : std::nullopt});
            }
            if (unplaced > 0)
                out.notArchived << QStringLiteral("%1 Temperaturwerte ohne lesbare Uhrzeit").arg(unplaced);
        }
    }
    return out;
}

EventKey eventKey(const EventRecord& e) {
    return {e.hasTime() ? archiveStamp(e.Zeit) : QLatin1Char('?') + e.ZeitText, e.Text};
}

std::vector<const EventRecord*> newEvents(const std::vector<EventRecord>& loadNewestFirst,
                                          const QHash<EventKey, int>& archived) {
    // Walking oldest first, the first copies of a key are the archived ones.
    QHash<EventKey, int> seen;
    std::vector<const EventRecord*> out;
    for (auto it = loadNewestFirst.rbegin(); it != loadNewestFirst.rend(); ++it) {
        const EventKey key = eventKey(*it);
        const int n = ++seen[key];
        if (n > archived.value(key)) out.push_back(&*it);
    }
    return out;
}

std::vector<RinseDay> rinseToWrite(const std::vector<RinseDay>& placed, const QHash<QString, Stored>& stored,
                                   const QString& fetched) {
    std::vector<RinseDay> out;
    for (const RinseDay& d : placed) {
        const auto it = stored.find(archiveDay(d.day));
        if (it == stored.end() || (fetched >= it->fetched && (it->a != d.count || it->b != d.secs)))
            out.push_back(d);
    }
    return out;
}

std::vector<TempReading> tempsToWrite(const std::vector<TempReading>& placed,
                                      const QHash<QString, Stored>& stored, const QString& fetched) {
    std::vector<TempReading> out;
    for (const TempReading& t : placed) {
        const auto it = stored.find(archiveStamp(t.at));
        if (it == stored.end()) {
            out.push_back(t);
            continue;
        }
        const std::optional<double> old = it->hasA ? std::optional<double>(it->a) : std::nullopt;
        if (fetched >= it->fetched && old != t.value) out.push_back(t);
    }
    return out;
}

std::optional<ArchiveGap> findGap(const LogRecord& log, const std::optional<QDateTime>& newestArchived,
                                  const std::optional<int>& previousTotal) {
    if (!newestArchived || log.total <= 0) return std::nullopt;
    if (previousTotal && log.total < *previousTotal) return std::nullopt;
    std::optional<QDateTime> oldest;
    for (const EventRecord& e : log.events)
        if (e.hasTime() && (!oldest || e.Zeit < *oldest)) oldest = e.Zeit;
    if (!oldest || *oldest <= *newestArchived) return std::nullopt;
    return ArchiveGap{*newestArchived, *oldest};
}

QString gapText(const ArchiveGap& g) {
    const QString f = QStringLiteral("dd.MM.yyyy HH:mm");
    return QStringLiteral("Lücke im Archiv: Einträge zwischen %1 und %2 fehlen – Log übergelaufen oder zu "
                          "selten abgerufen")
        .arg(g.after.toString(f), g.before.toString(f));
}

QString statusText(const MergeResult& r) {
    return QStringLiteral("Archiv: %1 neue Einträge").arg(r.events);
}

QStringList consoleLines(const MergeResult& r) {
    QStringList out;
    out << QStringLiteral("Archiv: %1 neue Eintraege, %2 Tage Spuelungen, %3 Temperaturwerte, Luecken: %4")
               .arg(r.events)
               .arg(r.rinseDays)
               .arg(r.temperatures)
               .arg(r.gaps.empty() ? QStringLiteral("keine") : QString::number(r.gaps.size()));
    for (const ArchiveGap& g : r.gaps)
        out << ascii(gapText(g));
    if (!r.notArchived.isEmpty())
        out << ascii(QStringLiteral("Nicht archiviert: ") + r.notArchived.join(QStringLiteral("; ")));
    return out;
}

} // namespace zelk
