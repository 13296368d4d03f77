#include "archive/merge.h"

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
    // Written by hand, as it is read: a merge of 20,000 events makes several of these per event,
    // and the general formatter is the slowest part of it.
    const QDate d = t.date();
    const QTime h = t.time();
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day); // one calendar conversion instead of three
    if (!d.isValid() || !h.isValid() || year < 1000 || year > 9999) return t.toString(kStamp);
    QString s(19, QLatin1Char('0'));
    QChar* out = s.data();
    const auto put = [&out](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            out[i] = QLatin1Char(char('0' + value % 10));
    };
    put(0, year, 4);
    out[4] = QLatin1Char('-');
    put(5, month, 2);
    out[7] = QLatin1Char('-');
    put(8, day, 2);
    out[10] = QLatin1Char(' ');
    put(11, h.hour(), 2);
    out[13] = QLatin1Char(':');
    put(14, h.minute(), 2);
    out[16] = QLatin1Char(':');
    put(17, h.second(), 2);
    return s;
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
    // The date part of a stamp: sorts and compares with the stamps of the same day.
    return d.isValid() ? archiveStamp(QDateTime(d, QTime(0, 0), Qt::UTC)).left(10)
                       : d.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// The two numbers of a "dd.MM." (day) or "HH:mm" label; none for another shape.
std::optional<std::pair<int, int>> labelNumbers(const QString& label, bool day) {
    if (label.size() != (day ? 6 : 5) || label.at(2) != QLatin1Char(day ? '.' : ':') ||
        (day && label.at(5) != QLatin1Char('.')))
        return std::nullopt;
    int digits[4] = {};
    const int at[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const char16_t c = label.at(at[i]).unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        digits[i] = c - u'0';
    }
    return std::pair(digits[0] * 10 + digits[1], digits[2] * 10 + digits[3]);
}

} // namespace

std::optional<QDate> placeDayLabel(const QString& label, const QDate& retrievalDay) {
    const auto numbers = labelNumbers(label, true);
    if (!numbers || !retrievalDay.isValid()) return std::nullopt;
    const auto [day, month] = *numbers;
    // A 29 February may lie up to eight years back; anything else at most one.
    for (int year = retrievalDay.year(); year >= retrievalDay.year() - 8; --year) {
        const QDate d(year, month, day);
        if (d.isValid() && d <= retrievalDay) return d;
    }
    return std::nullopt;
}

std::optional<QDateTime> placeTimeLabel(const QString& label, const QDateTime& retrieval) {
    const auto numbers = labelNumbers(label, false);
    if (!numbers || !retrieval.isValid()) return std::nullopt;
    const QTime time(numbers->first, numbers->second);
    if (!time.isValid()) return std::nullopt;
    QDateTime t(retrieval.date(), time, retrieval.timeSpec());
    if (t > retrieval) t = t.addDays(-1);
    return t;
}

namespace {

constexpr qint64 kDaySecs = 86400;
constexpr qint64 kHourSecs = 3600;

// How far a clock time lies from the slot [from, from + length).
qint64 slotDistance(const QDateTime& clock, const QDateTime& from, qint64 length) {
    const qint64 d = from.secsTo(clock);
    return d < 0 ? -d : d < length ? 0 : d - length + 1;
}

// The nearest candidate slot; none where the second one lies within `margin` of it.
std::optional<QDateTime> nearestSlot(const std::vector<QDateTime>& candidates, const QDateTime& clock,
                                     qint64 length, qint64 margin, qint64 farthest) {
    std::optional<QDateTime> best;
    qint64 bestDist = 0, secondDist = -1;
    for (const QDateTime& c : candidates) {
        const qint64 d = slotDistance(clock, c, length);
        if (!best || d < bestDist) {
            if (best) secondDist = bestDist;
            best = c;
            bestDist = d;
        } else if (secondDist < 0 || d < secondDist) {
            secondDist = d;
        }
    }
    if (best && secondDist >= 0 && secondDist - bestDist < margin) return std::nullopt;
    if (bestDist > farthest) return std::nullopt;
    return best;
}

std::optional<QDateTime> newestTimed(const LogRecord& log) {
    std::optional<QDateTime> newest;
    for (const EventRecord& e : log.events)
        if (e.hasTime() && (!newest || e.Zeit > *newest)) newest = e.Zeit;
    return newest;
}

// Narrows [lo, hi] to a slot, unless the slot contradicts what is known already.
void narrow(QDateTime& lo, QDateTime& hi, const QDateTime& from, qint64 length) {
    const QDateTime to = from.addSecs(length - 1);
    if ((lo.isValid() && to < lo) || (hi.isValid() && from > hi)) return;
    if (!lo.isValid() || from > lo) lo = from;
    if (!hi.isValid() || to < hi) hi = to;
}

} // namespace

std::optional<QDate> nearestDayLabel(const QString& label, const QDateTime& controller) {
    const auto numbers = labelNumbers(label, true);
    if (!numbers || !controller.isValid()) return std::nullopt;
    const auto [day, month] = *numbers;
    std::vector<QDateTime> candidates;
    // A 29 February may lie up to eight years back.
    for (int year = controller.date().year() - 8; year <= controller.date().year() + 1; ++year)
        if (const QDate d(year, month, day); d.isValid())
            candidates.emplace_back(d, QTime(0, 0), controller.timeSpec());
    // Further off, the controller's date is anybody's guess.
    const auto best = nearestSlot(candidates, controller, kDaySecs, 2 * kDaySecs, 2 * kDaySecs);
    if (!best) return std::nullopt;
    return best->date();
}

std::optional<QDateTime> nearestTimeLabel(const QString& label, const QDateTime& controller) {
    const auto numbers = labelNumbers(label, false);
    if (!numbers || !controller.isValid()) return std::nullopt;
    const QTime time(numbers->first, numbers->second);
    if (!time.isValid()) return std::nullopt;
    std::vector<QDateTime> candidates;
    for (int day = -1; day <= 1; ++day)
        candidates.emplace_back(controller.date().addDays(day), time, controller.timeSpec());
    return nearestSlot(candidates, controller, kHourSecs, 2 * kHourSecs, kDaySecs);
}

ControllerClock estimateClock(const DataSet& data, const QDateTime& pc) {
    ControllerClock clock{pc, pc};
    if (!pc.isValid()) return clock;
    // A recent entry shows the controller's clock had got at least that far.
    std::optional<QDateTime> newest = data.log ? newestTimed(*data.log) : std::nullopt;
    if (newest && (pc.secsTo(*newest) > 2 * kDaySecs || newest->secsTo(pc) > 2 * kDaySecs)) newest.reset();
    const QDateTime around = newest && *newest > pc ? *newest : pc;
    QDateTime lo, hi;
    if (data.spuel && data.spuel->mode == QLatin1String("d") && !data.spuel->labels.isEmpty()) {
        if (const auto d = nearestDayLabel(data.spuel->labels.last(), around))
            narrow(lo, hi, QDateTime(*d, QTime(0, 0), pc.timeSpec()), kDaySecs);
        else
            clock.dateKnown = false;
    }
    if (data.temp && data.temp->range == QLatin1String("d") && !data.temp->labels.isEmpty())
        if (const auto h = nearestTimeLabel(data.temp->labels.last(), around)) narrow(lo, hi, *h, kHourSecs);
    if (newest && (!hi.isValid() || *newest <= hi) && (!lo.isValid() || *newest > lo)) lo = *newest;
    clock.estimate = pc;
    if (lo.isValid() && clock.estimate < lo) clock.estimate = lo;
    if (hi.isValid() && clock.estimate > hi) clock.estimate = hi;
    // Its hour alone says nothing about a clock whose day is unknown: no minutes are claimed.
    if (!clock.dateKnown) clock.estimate = pc;
    return clock;
}

QString clockText(qint64 offsetSecs) {
    const qint64 secs = offsetSecs < 0 ? -offsetSecs : offsetSecs;
    if (secs <= 60) return QString();
    const QString amount = secs < 90 * 60 ? QStringLiteral("%1 min").arg((secs + 30) / 60)
                                          : QStringLiteral("%1 h").arg((secs + 1800) / 3600);
    return QStringLiteral("Uhr der Steuerung weicht um etwa %1 ab").arg(amount);
}

namespace {

// The series from its last label, which is the controller's own today, day by day back.
std::vector<RinseDay> placeRinseDays(const RinseRecord& r, const ControllerClock& clock, QStringList& notes) {
    std::vector<RinseDay> out;
    int unreadable = 0, unclear = 0;
    std::optional<QDate> next;
    int skipped = 0;
    for (qsizetype i = r.labels.size() - 1; i >= 0; --i) {
        const QString& label = r.labels.at(i);
        if (!placeDayLabel(label, QDate(2024, 12, 31))) {
            ++unreadable;
            if (next) ++skipped;
            continue;
        }
        const std::optional<QDate> day =
            !next ? nearestDayLabel(label, clock.estimate) : placeDayLabel(label, next->addDays(-1));
        if (!day || (next && day->daysTo(*next) > 1 + skipped)) {
            unclear += int(i) + 1;
            break;
        }
        const size_t k = size_t(i);
        out.push_back({*day, k < r.counts.size() ? r.counts[k] : 0.0, k < r.secs.size() ? r.secs[k] : 0.0});
        next = day;
        skipped = 0;
    }
    std::reverse(out.begin(), out.end());
    if (unreadable > 0)
        notes << QStringLiteral("%1 Tage der Spülstatistik ohne lesbares Datum").arg(unreadable);
    if (unclear > 0)
        notes << QStringLiteral("%1 Tage der Spülstatistik ohne eindeutiges Datum (Uhr der Steuerung)")
                     .arg(unclear);
    return out;
}

// The hours from the last label, the controller's own current hour, back. A repeated label (the
// hour the clocks go back) names the same wall-clock time once.
std::vector<TempReading> placeTemps(const TempRecord& t, const ControllerClock& clock, QStringList& notes) {
    std::vector<TempReading> out;
    int unreadable = 0, unclear = 0, repeated = 0, skipped = 0;
    std::optional<QDateTime> next;
    QString nextLabel;
    const qsizetype n = std::min<qsizetype>(t.labels.size(), qsizetype(t.values.size()));
    // Hours of a day that cannot be told are not placed either.
    if (!clock.dateKnown) unclear = int(n);
    for (qsizetype i = clock.dateKnown ? n - 1 : -1; i >= 0; --i) {
        const QString& label = t.labels.at(i);
        if (next && label == nextLabel) {
            ++repeated;
            continue;
        }
        if (!placeTimeLabel(label, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC))) {
            ++unreadable;
            if (next) ++skipped;
            continue;
        }
        const std::optional<QDateTime> at =
            !next ? nearestTimeLabel(label, clock.estimate) : placeTimeLabel(label, next->addSecs(-1));
        if (!at || (next && at->secsTo(*next) > 2 * kHourSecs * (1 + skipped))) {
            unclear += int(i) + 1;
            break;
        }
        const double v = t.values[size_t(i)];
        out.push_back({*at, isTemperatureReading(v) ? std::optional<double>(v) : std::nullopt});
        next = at;
        nextLabel = label;
        skipped = 0;
    }
    std::reverse(out.begin(), out.end());
    if (unreadable > 0) notes << QStringLiteral("%1 Temperaturwerte ohne lesbare Uhrzeit").arg(unreadable);
    if (unclear > 0)
        notes
            << QStringLiteral("%1 Temperaturwerte ohne eindeutige Uhrzeit (Uhr der Steuerung)").arg(unclear);
    if (repeated > 0)
        notes
            << QStringLiteral("%1 Temperaturwerte der doppelten Stunde bei der Zeitumstellung").arg(repeated);
    return out;
}

} // namespace

PlacedLoad placeLoad(const DataSet& data, const QDateTime& retrieval) {
    PlacedLoad out;
    out.clock = estimateClock(data, retrieval);
    if (const auto& r = data.spuel) {
        if (r->mode != QLatin1String("d"))
            out.notArchived << QStringLiteral("Spülstatistik (nur der Zeitraum Tag wird archiviert)");
        else
            out.rinse = placeRinseDays(*r, out.clock, out.notArchived);
    }
    if (const auto& t = data.temp) {
        if (t->range != QLatin1String("d"))
            out.notArchived << QStringLiteral("Temperaturen (nur der Bereich Tag wird archiviert)");
        else
            out.temps = placeTemps(*t, out.clock, out.notArchived);
    }
    return out;
}

EventKey eventKey(const EventRecord& e, const QString& after) {
    if (e.hasTime()) return {archiveStamp(e.Zeit), e.Text};
    return {QLatin1Char('?') + after + QLatin1Char('|') + e.ZeitText, e.Text};
}

std::vector<QString> olderTimedNeighbours(const std::vector<EventRecord>& loadNewestFirst) {
    std::vector<QString> out(loadNewestFirst.size());
    // Only the timed events that untimed ones follow get their stamp written out.
    const EventRecord* older = nullptr;
    QString olderStamp;
    for (size_t i = loadNewestFirst.size(); i-- > 0;) {
        const EventRecord& e = loadNewestFirst[i];
        if (e.hasTime()) {
            older = &e;
            olderStamp.clear();
        } else if (older) {
            if (olderStamp.isEmpty()) olderStamp = archiveStamp(older->Zeit);
            out[i] = olderStamp;
        }
    }
    return out;
}

std::vector<const EventRecord*> newEvents(const std::vector<EventRecord>& loadNewestFirst,
                                          const QHash<EventKey, int>& archived, bool archivedBelow) {
    const std::vector<QString> after = olderTimedNeighbours(loadNewestFirst);
    // Walking oldest first, the first copies of a key are the archived ones. A key the archive
    // does not hold is new however often it comes: only archived keys are counted.
    QHash<EventKey, int> seen;
    const auto claimArchived = [&](const EventKey& key) {
        const auto it = archived.constFind(key);
        return it != archived.constEnd() && ++seen[key] <= *it;
    };
    std::vector<const EventRecord*> out;
    out.reserve(loadNewestFirst.size());
    for (size_t i = loadNewestFirst.size(); i-- > 0;) {
        const EventRecord& e = loadNewestFirst[i];
        if (!e.hasTime() && after[i].isEmpty() && archivedBelow) continue;
        if (claimArchived(eventKey(e, after[i]))) continue;
        // Archived before places were kept (or below all timed ones): known by its texts alone.
        if (!e.hasTime() && !after[i].isEmpty() && claimArchived(eventKey(e))) continue;
        out.push_back(&e);
    }
    return out;
}

QString fetchedStamp(const QDateTime& utc) {
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QDateTime fetchedAt(const QString& stored) {
    if (stored.endsWith(QLatin1Char('Z'))) return QDateTime::fromString(stored, Qt::ISODate).toUTC();
    // The PC's wall-clock text of older archives.
    const QDateTime wall = fromArchiveStamp(stored);
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime).toUTC();
}

QDateTime retrievalUtc(const QDateTime& wallClock) {
    // The zone's offset of now, not of the wall-clock text: in the hour the clocks go back that
    // text names two moments.
    const qint64 offset = QDateTime::currentDateTime().offsetFromUtc();
    return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC).addSecs(-offset);
}

namespace {

bool isOver(const QDateTime& end, const QDateTime& finishedBefore) {
    return finishedBefore.isValid() &&
           QDateTime(end.date(), end.time(), finishedBefore.timeSpec()) <= finishedBefore;
}

template <class T> void addWrite(ToWrite<T>& out, const T& item, bool over) {
    out.write.push_back(item);
    out.closed.push_back(over);
}

} // namespace

ToWrite<RinseDay> rinseToWrite(const std::vector<RinseDay>& placed, const QHash<QString, Stored>& stored,
                               const QString& fetched, const QDateTime& finishedBefore) {
    ToWrite<RinseDay> out;
    const QDateTime now = fetchedAt(fetched);
    for (const RinseDay& d : placed) {
        const bool over = isOver(QDateTime(d.day.addDays(1), QTime(0, 0), Qt::UTC), finishedBefore);
        const auto it = stored.find(archiveDay(d.day));
        if (it == stored.end()) {
            addWrite(out, d, over);
        } else if (it->a == d.count && it->b == d.secs) {
            if (over && !it->closed) out.close.push_back(d);
        } else if (over) {
            // A count read while the day ran may still grow; one that is over never changes.
            if (!it->closed && d.count >= it->a)
                addWrite(out, d, true);
            else
                out.conflicts.push_back({QDateTime(d.day, QTime(0, 0), Qt::UTC), true, d.count, d.secs});
        } else if (!it->closed && now >= fetchedAt(it->fetched)) {
            addWrite(out, d, false);
        }
    }
    return out;
}

ToWrite<TempReading> tempsToWrite(const std::vector<TempReading>& placed,
                                  const QHash<QString, Stored>& stored, const QString& fetched,
                                  const QDateTime& finishedBefore) {
    ToWrite<TempReading> out;
    const QDateTime now = fetchedAt(fetched);
    for (const TempReading& t : placed) {
        const bool over = isOver(t.at.addSecs(3600), finishedBefore);
        const auto it = stored.find(archiveStamp(t.at));
        if (it == stored.end()) {
            addWrite(out, t, over);
            continue;
        }
        const std::optional<double> old = it->hasA ? std::optional<double>(it->a) : std::nullopt;
        if (old == t.value) {
            if (over && !it->closed) out.close.push_back(t);
        } else if (!t.value) {
            // A reading the controller does not have (any more) leaves the stored one.
        } else if (over) {
            if (!it->closed)
                addWrite(out, t, true);
            else
                out.conflicts.push_back({t.at, false, *t.value, 0});
        } else if (!it->closed && now >= fetchedAt(it->fetched)) {
            addWrite(out, t, false);
        }
    }
    return out;
}

QStringList conflictTexts(const std::vector<ArchiveConflict>& conflicts) {
    QStringList out;
    for (const bool day : {true, false}) {
        QStringList when;
        for (const ArchiveConflict& c : conflicts)
            if (c.day == day)
                when << c.at.toString(day ? QStringLiteral("dd.MM.yyyy")
                                          : QStringLiteral("dd.MM.yyyy HH:mm"));
        if (when.isEmpty()) continue;
        const qsizetype n = when.size();
        if (n > 3) when = when.mid(0, 3) << QString(QChar(0x2026));
        const QString where = n == 1 ? (day ? QStringLiteral("an einem abgeschlossenen Tag")
                                            : QStringLiteral("in einer abgeschlossenen Stunde"))
                                     : (day ? QStringLiteral("an abgeschlossenen Tagen")
                                            : QStringLiteral("in abgeschlossenen Stunden"));
        out << QStringLiteral("Archiv: %1 %2 %3, %4 – %5")
                   .arg(n)
                   .arg(n == 1 ? QStringLiteral("Abweichung") : QStringLiteral("Abweichungen"), where,
                        when.join(QStringLiteral(", ")),
                        n == 1 ? QStringLiteral("alter Wert behalten")
                               : QStringLiteral("alte Werte behalten"));
    }
    return out;
}

std::optional<ArchiveGap> findGap(const LogRecord& log, const std::optional<QDateTime>& newestArchived,
                                  const std::optional<int>& previousTotal) {
    if (!newestArchived) return std::nullopt;
    // Without a count a cleared log cannot be told from a wrapped one: no overlap is a gap then.
    if (log.total > 0 && previousTotal && log.total < *previousTotal) return std::nullopt;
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

namespace {

// What the merge has to tell beyond its counts, each starting with "Archiv: " where it stands alone.
QStringList mergeNotes(const MergeResult& r) {
    QStringList notes;
    if (!r.archivedAs.isEmpty())
        notes << QStringLiteral("Archiv: als eigene Steuerung „%1“ geführt – eine andere Steuerung dieses "
                                "Namens ist unter anderer Adresse archiviert")
                     .arg(r.archivedAs);
    notes << conflictTexts(r.conflicts);
    if (const QString clock = clockText(r.clockOffsetSecs); !clock.isEmpty()) notes << clock;
    return notes;
}

} // namespace

QString statusText(const MergeResult& r) {
    QString text = QStringLiteral("Archiv: %1 neue Einträge").arg(r.events);
    const QString prefix = QStringLiteral("Archiv: ");
    for (QString note : mergeNotes(r)) {
        if (note.startsWith(prefix)) note.remove(0, prefix.size());
        text += QStringLiteral("; ") + note;
    }
    return text;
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
    for (const QString& note : mergeNotes(r))
        out << ascii(note);
    if (!r.notArchived.isEmpty())
        out << ascii(QStringLiteral("Nicht archiviert: ") + r.notArchived.join(QStringLiteral("; ")));
    return out;
}

} // namespace zelk
