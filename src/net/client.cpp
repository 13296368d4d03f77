#include "net/client.h"

#include "core/dataset.h"
#include "core/errors.h"
#include "core/hostaddress.h"
#include "core/textcap.h"
#include "net/httpguard.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <algorithm>

namespace zelk {

static std::unique_ptr<QNetworkAccessManager> newManager() {
    auto nam = std::make_unique<QNetworkAccessManager>();
    nam->setProxy(QNetworkProxy::NoProxy);
    return nam;
}

ControllerClient::ControllerClient(int timeoutMs, QObject* parent)
    : QObject(parent), m_nam(newManager()), m_timeoutMs(timeoutMs) {}

ControllerClient::~ControllerClient() {
    abortAll();
    endRetiredManagers();
}

void ControllerClient::retireManager() {
    m_retired.push_back(std::move(m_nam));
    m_nam = newManager();
    endRetiredManagers();
}

void ControllerClient::endRetiredManagers() {
    // A wait further up the stack (window events during a wait) may still hold a reply of one.
    if (!m_pending.isEmpty()) return;
    for (auto& nam : m_retired)
        endManager(std::move(nam), true);
    m_retired.clear();
}

void ControllerClient::abortAll() {
    m_quitting = true;
    // abort() emits finished, whose handlers may end waits and unregister guards: work on a copy.
    const QList<ReplyGuard*> pending = m_pending;
    for (ReplyGuard* g : pending)
        if (m_pending.contains(g)) g->abort();
}

void ControllerClient::addPending(ReplyGuard* g) {
    m_pending.append(g);
}
void ControllerClient::removePending(ReplyGuard* g) {
    m_pending.removeAll(g);
}

static void failQuitting() {
    ZELK_FAIL(QStringLiteral("Abgebrochen, weil das Programm beendet wird."));
}

void waitTask(ControllerClient& client, ReplyGuard& guard) {
    if (client.isQuitting()) {
        guard.abort();
        failQuitting();
    }
    if (!guard.isFinished()) {
        QEventLoop loop;
        QObject::connect(&guard, &ReplyGuard::finished, &loop, &QEventLoop::quit);
        // Window mode keeps repainting and handling clicks meanwhile; text mode has no user input.
        loop.exec(client.processesUserInput() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        // The loop also ends when the application exits: then the request is given up.
        if (!guard.isFinished()) guard.abort();
    }
    if (client.isQuitting()) failQuitting();
}

QString normalizeAddress(const QString& address) {
    return parseHostAddress(address).host;
}

QJsonValue jsonKey(const QJsonObject& o, const QString& key) {
    const auto exact = o.constFind(key);
    if (exact != o.constEnd()) return exact.value();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) return it.value();
    return QJsonValue(QJsonValue::Undefined);
}

bool jsonHas(const QJsonObject& o, const QString& key) {
    return !jsonKey(o, key).isUndefined();
}

ControllerVersions parseVersions(const QJsonObject& o) {
    ControllerVersions v;
    if (jsonHas(o, QStringLiteral("webver"))) v.web = jsonText(jsonKey(o, QStringLiteral("webver")));
    if (jsonHas(o, QStringLiteral("swver"))) v.firmware = jsonText(jsonKey(o, QStringLiteral("swver")));
    return v;
}

namespace {

// RAII registration, so abortAll() reaches the guard while its wait runs.
struct PendingScope {
    ControllerClient* c;
    ReplyGuard* g;
    PendingScope(ControllerClient* client, ReplyGuard* guard) : c(client), g(guard) {
        if (c) c->addPending(g);
    }
    ~PendingScope() {
        if (c) c->removePending(g);
    }
    PendingScope(const PendingScope&) = delete;
    PendingScope& operator=(const PendingScope&) = delete;
};

// One request; a manager whose reply was cut off is retired once the guard has let go of the
// reply, also when the wait ends in a failure.
struct GuardedRequest {
    ControllerClient& client;
    std::unique_ptr<ReplyGuard> guard;
    GuardedRequest(ControllerClient& c, const QUrl& url)
        : client(c), guard(std::make_unique<ReplyGuard>(c.nam().get(plainGet(url)), c.timeoutMs(),
                                                        ControllerClient::kMaxBody)) {}
    ~GuardedRequest() {
        const bool cutOff = guard->cutOff();
        guard.reset();
        if (cutOff)
            client.retireManager();
        else
            client.endRetiredManagers();
    }
    GuardedRequest(const GuardedRequest&) = delete;
    GuardedRequest& operator=(const GuardedRequest&) = delete;
};

// A key the reply must have.
QJsonValue required(const QJsonValue& reply, const QString& key, const QString& path) {
    if (!reply.isObject())
        ZELK_FAIL(
            QStringLiteral("Die Antwort von %1 ist kein JSON-Objekt; das Feld \"%2\" fehlt.").arg(path, key));
    QJsonValue v = jsonKey(reply.toObject(), key);
    if (v.isUndefined())
        ZELK_FAIL(QStringLiteral("Die Antwort von %1 enthält kein Feld \"%2\".").arg(path, key));
    return v;
}

QStringList textList(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& e : jsonList(v))
        out << jsonText(e);
    return out;
}

std::vector<double> numberList(const QJsonValue& v) {
    std::vector<double> out;
    for (const QJsonValue& e : jsonList(v))
        out.push_back(toDbl(e));
    return out;
}

bool truthValue(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0;
    case QJsonValue::String:
        return !v.toString().isEmpty();
    case QJsonValue::Array:
        return !v.toArray().isEmpty();
    case QJsonValue::Object:
        return true;
    default:
        return false;
    }
}

} // namespace

QJsonValue getJson(ControllerClient& c, const QString& host, const QString& pathAndQuery) {
    const QString text = QStringLiteral("http://") + host + pathAndQuery;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        ZELK_FAIL(QStringLiteral("Die Adresse \"%1\" ist keine gültige URL.").arg(text));

    GuardedRequest request(c, url);
    ReplyGuard& guard = *request.guard;
    {
        PendingScope scope(&c, &guard);
        waitTask(c, guard);
    }
    if (!guard.succeeded()) {
        const QString failure = guard.failureText();
        QString message, brief = failure;
        if (const int status = guard.failedStatus()) {
            // The controller answered: with an error, not with silence.
            brief = QStringLiteral("HTTP %1").arg(status);
            message = QStringLiteral("%1%2 antwortet mit Fehler (%3)").arg(host, pathAndQuery, brief);
            if (!guard.reasonPhrase().isEmpty()) message += QStringLiteral(": ") + guard.reasonPhrase();
        } else if (guard.failedByTime()) {
            message = QStringLiteral("%1%2 antwortet nicht: %3").arg(host, pathAndQuery, failure);
        } else {
            message = QStringLiteral("Keine Antwort von %1%2: %3").arg(host, pathAndQuery, failure);
        }
        if (const QString hint = guard.hintText(); !hint.isEmpty()) message += QLatin1Char('\n') + hint;
        throw RequestError(message, brief, "getJson");
    }

    const QByteArray cs = guard.charset();
    const bool utf8 = cs.isEmpty() || cs == "utf-8" || cs == "utf8";
    QByteArray bytes = utf8 ? guard.body() : guard.bodyText().toUtf8();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Bytes that are no valid UTF-8 (an umlaut sent as Latin-1 without a charset) become U+FFFD
    // through the decoded text instead of failing the whole reply; valid bodies skip that pass.
    if (utf8 && err.error == QJsonParseError::IllegalUTF8String)
        doc = QJsonDocument::fromJson(guard.bodyText().toUtf8(), &err);
    if (err.error != QJsonParseError::NoError)
        ZELK_FAIL(QStringLiteral("Die Antwort von %1 ist kein gültiges JSON: %2 (Zeichen %3).")
                      .arg(pathAndQuery, err.errorString())
                      .arg(err.offset));
    if (doc.isArray()) return doc.array();
    return doc.object();
}

QString connectHost(ControllerClient& client, Session& session, const QString& address) {
    const HostAddress parsed = parseHostAddress(address);
    if (!parsed.ok()) ZELK_FAIL(parsed.error);
    const QString host = parsed.host;
    // Set before asking: a failing controller is still the one the user chose.
    session.host = host;
    const QString path = QStringLiteral("/zelkid");
    QString name = cappedText(jsonText(required(getJson(client, host, path), QStringLiteral("name"), path)),
                              kMaxNameLength);
    session.name = name;
    return name;
}

void loadSpuel(ControllerClient& client, Session& session, RinsePeriod period) {
    const QString letter = periodLetter(period);
    const QString path = QStringLiteral("/spuelstatistik?mode=") + letter;
    const QJsonValue r = getJson(client, session.host, path);
    RinseRecord rec;
    rec.mode = letter;
    rec.labels = textList(required(r, QStringLiteral("labels"), path));
    rec.counts = numberList(required(r, QStringLiteral("counts"), path));
    rec.secs = numberList(required(r, QStringLiteral("secs"), path));
    rec.total = toWhole(toDbl(required(r, QStringLiteral("total"), path)));
    rec.max = toWhole(toDbl(required(r, QStringLiteral("max"), path)));
    session.data.spuel = std::move(rec);
}

void loadTemp(ControllerClient& client, Session& session, TempRange range) {
    const QString letter = rangeLetter(range);
    const QString path = QStringLiteral("/tempstatistik?range=") + letter;
    const QJsonValue r = getJson(client, session.host, path);
    TempRecord rec;
    rec.range = letter;
    rec.labels = textList(required(r, QStringLiteral("labels"), path));
    // A reading that is no number was never made: absent, not 0 °C.
    for (const QJsonValue& e : jsonList(required(r, QStringLiteral("values"), path)))
        rec.values.push_back(toTemp(e));
    rec.total = toWhole(toDbl(required(r, QStringLiteral("total"), path)));
    rec.max = toWhole(toDbl(required(r, QStringLiteral("max"), path)));
    session.data.temp = std::move(rec);
}

namespace {
constexpr int kLogPage = 100;
} // namespace

int logRequestLimit(int cap) {
    return cap <= 0 ? 0 : (cap + kLogPage - 1) / kLogPage * kLogPage;
}

namespace {

// One page of the log as the controller sent it.
struct LogPage {
    std::vector<EventRecord> events;
    std::optional<int> count; // "anzahl", where sent
};

LogPage fetchLogPage(ControllerClient& client, const QString& host, int offset, LogRecord& rec,
                     KatPool& kats) {
    const QString path = QStringLiteral("/eventlog?off=%1&n=%2").arg(offset).arg(kLogPage);
    const QJsonValue r = getJson(client, host, path);
    LogPage page;
    if (r.isObject()) {
        const QJsonObject o = r.toObject();
        if (jsonHas(o, QStringLiteral("aktiv"))) rec.aktiv = truthValue(jsonKey(o, QStringLiteral("aktiv")));
        if (jsonHas(o, QStringLiteral("anzahl")))
            page.count = toWhole(toDbl(jsonKey(o, QStringLiteral("anzahl"))));
    }
    const QList<QJsonValue> events = jsonList(required(r, QStringLiteral("events"), path));
    page.events.reserve(size_t(events.size()));
    for (const QJsonValue& ev : events) {
        if (!ev.isObject())
            ZELK_FAIL(QStringLiteral("Ein Eintrag der Antwort von %1 ist kein JSON-Objekt.").arg(path));
        const QJsonObject o = ev.toObject();
        const QJsonValue t = jsonKey(o, QStringLiteral("t"));
        const QJsonValue e = jsonKey(o, QStringLiteral("e"));
        if (t.isUndefined() || e.isUndefined())
            ZELK_FAIL(QStringLiteral("Ein Eintrag der Antwort von %1 enthält kein Feld \"%2\".")
                          .arg(path, t.isUndefined() ? QStringLiteral("t") : QStringLiteral("e")));
        page.events.push_back(makeEvent(jsonText(t), jsonText(e), &kats));
    }
    return page;
}

bool sameEntry(const EventRecord& a, const EventRecord& b) {
    return a.ZeitText == b.ZeitText && a.Text == b.Text;
}

// How many entries at the start of the page repeat the end of what was read: the most a shift
// of the log by new entries on top could have repeated.
size_t boundaryOverlap(const std::vector<EventRecord>& read, const std::vector<EventRecord>& page) {
    for (size_t n = std::min(read.size(), page.size()); n > 0; --n)
        if (std::equal(page.begin(), page.begin() + std::ptrdiff_t(n), read.end() - std::ptrdiff_t(n),
                       sameEntry))
            return n;
    return 0;
}

// How far the log's first page moved since it was read: where its old first entries stand now.
std::optional<size_t> headShift(const std::vector<EventRecord>& oldHead,
                                const std::vector<EventRecord>& nowHead) {
    const size_t probe = std::min<size_t>(oldHead.size(), 10);
    for (size_t at = 0; at + probe <= nowHead.size(); ++at)
        if (std::equal(oldHead.begin(), oldHead.begin() + std::ptrdiff_t(probe),
                       nowHead.begin() + std::ptrdiff_t(at), sameEntry))
            return at;
    return std::nullopt;
}

} // namespace

void loadLog(ControllerClient& client, Session& session, int cap,
             const std::function<void(int, int)>& progress) {
    LogRecord rec;
    KatPool kats;
    int offset = 0;
    std::vector<EventRecord> head; // the first page as read, to see later whether the log moved
    std::optional<int> lastCount;
    size_t shifted = 0; // entries that came on top of the log while it was read
    while (offset < cap) {
        LogPage page = fetchLogPage(client, session.host, offset, rec, kats);
        if (page.count) rec.total = *page.count;
        const size_t got = page.events.size();
        // New entries on top push the log down: the page then starts with entries already read.
        if (const size_t overlap = boundaryOverlap(rec.events, page.events); overlap > 0 && offset > 0) {
            std::optional<size_t> moved;
            if (page.count && lastCount && *page.count > *lastCount) {
                moved = shifted + size_t(*page.count - *lastCount);
            } else {
                // Equal entries in a row also look like this; the first page tells which it is.
                KatPool scratch;
                LogRecord ignored;
                moved = headShift(head, fetchLogPage(client, session.host, 0, ignored, scratch).events);
            }
            if (!moved || *moved < shifted || *moved - shifted > overlap)
                ZELK_FAIL(QStringLiteral("Das Ereignislog hat sich beim Lesen zu stark verändert; bitte noch "
                                         "einmal laden."));
            const size_t repeated = *moved - shifted;
            page.events.erase(page.events.begin(), page.events.begin() + std::ptrdiff_t(repeated));
            shifted = *moved;
        }
        if (offset == 0) head = page.events;
        if (page.count) lastCount = page.count;
        for (EventRecord& e : page.events)
            rec.events.push_back(std::move(e));
        offset += int(got);
        if (progress) progress(int(rec.events.size()), rec.total);
        if (got < size_t(kLogPage) || (rec.total > 0 && offset >= rec.total)) break;
    }
    // Only a complete log replaces the slot.
    session.data.log = std::move(rec);
}

} // namespace zelk
