/*
 * Scans every host of a network text for controllers over HTTP, with at most kMaxInFlight probes
 * open at once. scanNetwork builds the host list and a Scan. Each round of the Scan's run loop
 * collects finished probes, collects finished version requests, starts new probes from the queue,
 * reports progress and pauses. A probe whose reply is a controller object creates a DeviceRecord
 * with placeholder versions and starts a /version request on a second manager; the caller's
 * onChange sees both updates on the same shared record. Cancel stops new probes but waits for open
 * ones, while quitting aborts everything at once.
 */
#include "discovery/scan.h"

#include "core/dataset.h"
#include "core/textcap.h"
#include "discovery/networks.h"
#include "net/client.h"
#include "net/httpguard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <vector>

namespace zelk {

namespace {

// A /20 block holds about 4000 hosts, so the queue drains in many rounds of up to 64 open probes.
constexpr int kMaxInFlight = 64;
constexpr int kVersionTimeoutMs = 4000;
// A controller's replies are a few hundred bytes; anything larger is not one of them.
constexpr qint64 kMaxReplyBytes = 64 * 1024;
// Longest wait of one pause when no request finished meanwhile; text mode waits longer per round.
constexpr int kPauseWindowMs = 20;
constexpr int kPauseTextMs = 60;

struct Probe {
    QString ip;
    std::unique_ptr<ReplyGuard> guard;
};

struct VersionRequest {
    DevicePtr dev;
    std::unique_ptr<ReplyGuard> guard;
};

// Anything but a JSON object, such as an array or a bare number, counts as no usable reply.
bool parseObject(const QByteArray& body, QJsonObject* out) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    *out = doc.object();
    return true;
}

} // namespace

// Accepts the number 1, the text "1" or true. For example, 1.0 and "1" match, while "01", 2 and
// null do not.
bool zelkidIsOne(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Double:
        return v.toDouble() == 1.0;
    case QJsonValue::String:
        return v.toString() == QLatin1String("1");
    case QJsonValue::Bool:
        return v.toBool();
    default:
        return false;
    }
}

// Both keys must exist and zelkid must be one before the name is read, and the name is capped at
// kMaxNameLength.
bool isControllerReply(const QByteArray& body, QString* name) {
    QJsonObject o;
    if (!parseObject(body, &o)) return false;
    if (!jsonHas(o, QStringLiteral("zelkid")) || !jsonHas(o, QStringLiteral("name"))) return false;
    if (!zelkidIsOne(jsonKey(o, QStringLiteral("zelkid")))) return false;
    if (name) *name = cappedText(jsonText(jsonKey(o, QStringLiteral("name"))), kMaxNameLength);
    return true;
}

namespace {

// The clients outlive every guard (declared first, destroyed last).
// A cut-off request leaves its manager to endManager instead of blocking the end of the scan.
struct Managers {
    std::unique_ptr<QNetworkAccessManager> probe = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkAccessManager> version = std::make_unique<QNetworkAccessManager>();
    // Set once any guard reports a cut-off request; the destructor passes it to endManager for
    // both managers.
    bool cutOff = false;
    Managers() {
        // No proxy: probes connect directly to the addresses of the scanned network.
        probe->setProxy(QNetworkProxy::NoProxy);
        version->setProxy(QNetworkProxy::NoProxy);
    }
    Managers(const Managers&) = delete;
    Managers& operator=(const Managers&) = delete;
    ~Managers() {
        endManager(std::move(probe), cutOff);
        endManager(std::move(version), cutOff);
    }
};

// One scan: probes up to kMaxInFlight hosts at a time, asks each controller found for its
// versions, and pauses between rounds. The members' order is their lifetime: the managers and
// the pause outlive every request.
class Scan {
public:
    // onChange is kept by reference, so it must outlive the Scan; scanNetwork ensures this by
    // running the scan to completion within its own call.
    Scan(const QStringList& hosts, ScanControl& control,
         const std::function<void(const DevicePtr&)>& onChange, quint16 port)
        : m_queue(hosts.begin(), hosts.end()), m_total(int(hosts.size())), m_control(control),
          m_onChange(onChange), m_port(port) {
        m_pauseTimer.setSingleShot(true);
        QObject::connect(&m_pauseTimer, &QTimer::timeout, &m_pauseLoop, &QEventLoop::quit);
    }

    QList<DevicePtr> run(const std::function<void(int, int)>& onProgress) {
        // Reset here so a cancel left over from an earlier scan does not stop this one before it
        // starts.
        m_control.cancel = false;
        // Runs while hosts may still start or any request is open, so after a cancel only the open
        // requests are awaited.
        while ((!m_queue.empty() && !m_control.cancel) || !m_probes.empty() || !m_versions.empty()) {
            // Reset each round so that pause skips its wait only for finishes seen since the round
            // began.
            m_finishedMeanwhile = false;
            collectProbes();
            collectVersions();
            refill();
            if (onProgress) onProgress(m_done, m_total);
            // Checked both before and after the pause, so a quit noticed at either point ends the
            // loop without another round.
            if (m_control.quitting) break;
            pause();
            if (m_control.quitting) break;
        }
        // Only quitting aborts; after a cancel every open request has already finished by the time
        // the loop ends.
        if (m_control.quitting) abortAll();
        return m_found;
    }

private:
    QUrl urlFor(const QString& ip, const char* path) const {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(ip);
        u.setPort(m_port);
        u.setPath(QLatin1String(path));
        return u;
    }

    // The pause ends early when any request finishes; a finish seen before the pause starts
    // skips the wait.
    void watch(ReplyGuard* g) {
        QObject::connect(g, &ReplyGuard::finished, &m_pauseLoop, [this]() {
            m_finishedMeanwhile = true;
            m_pauseLoop.quit();
        });
    }

    void changed(const DevicePtr& dev) const {
        if (m_onChange) m_onChange(dev);
    }

    // Finished probes, last started first.
    void collectProbes() {
        // Walking from the back lets erase remove the current entry without shifting the indexes
        // still to be visited.
        for (int i = int(m_probes.size()) - 1; i >= 0; --i) {
            if (!m_probes[size_t(i)].guard->isFinished()) continue;
            Probe p = std::move(m_probes[size_t(i)]);
            m_probes.erase(m_probes.begin() + i);
            ++m_done;
            // The flag only accumulates: a single cut-off request is enough to hand the manager to
            // endManager.
            m_nams.cutOff |= p.guard->cutOff();
            QString name;
            // A failed request or a reply that is not a controller object counts as done and adds
            // no device.
            if (!p.guard->succeeded() || !isControllerReply(p.guard->bodyText().toUtf8(), &name)) continue;
            auto dev = std::make_shared<DeviceRecord>();
            dev->Name = name;
            dev->Ip = p.ip;
            // "..." marks versions still being asked for; collectVersions replaces it with "-" or
            // the reported value.
            dev->Web = QStringLiteral("...");
            dev->Sw = QStringLiteral("...");
            m_found.append(dev);
            VersionRequest v{
                dev, std::make_unique<ReplyGuard>(m_nams.version->get(plainGet(urlFor(p.ip, "/version"))),
                                                  kVersionTimeoutMs, kMaxReplyBytes)};
            watch(v.guard.get());
            m_versions.push_back(std::move(v));
            changed(dev);
        }
    }

    // Finished version requests, last first.
    void collectVersions() {
        for (int i = int(m_versions.size()) - 1; i >= 0; --i) {
            if (!m_versions[size_t(i)].guard->isFinished()) continue;
            VersionRequest v = std::move(m_versions[size_t(i)]);
            m_versions.erase(m_versions.begin() + i);
            m_nams.cutOff |= v.guard->cutOff();
            // Both fields go to "-" first, so a failed request or a missing version shows a dash
            // rather than the placeholder.
            v.dev->Web = QStringLiteral("-");
            v.dev->Sw = QStringLiteral("-");
            QJsonObject o;
            if (v.guard->succeeded() && parseObject(v.guard->bodyText().toUtf8(), &o)) {
                const ControllerVersions known = parseVersions(o);
                if (known.web) v.dev->Web = cappedText(*known.web, kMaxNameLength);
                if (known.firmware) v.dev->Sw = cappedText(*known.firmware, kMaxNameLength);
            }
            changed(v.dev);
        }
    }

    void refill() {
        // Tops up to kMaxInFlight each round; with 64 open and 10 just collected, 10 new hosts
        // start.
        while (m_probes.size() < size_t(kMaxInFlight) && !m_queue.empty() && !m_control.cancel) {
            Probe p{m_queue.front(), nullptr};
            m_queue.pop_front();
            p.guard = std::make_unique<ReplyGuard>(m_nams.probe->get(plainGet(urlFor(p.ip, "/zelkid"))),
                                                   m_control.probeTimeoutMs, kMaxReplyBytes);
            watch(p.guard.get());
            m_probes.push_back(std::move(p));
        }
    }

    // The window keeps processing its events; text mode only the network's.
    void pause() {
        // A finish already seen means results are waiting, so one pass over pending events
        // replaces the timed wait.
        if (m_finishedMeanwhile) {
            QCoreApplication::processEvents();
            return;
        }
        // The loop quits on the timer or on any watched finish, whichever comes first.
        m_pauseTimer.start(m_control.textMode ? kPauseTextMs : kPauseWindowMs);
        m_pauseLoop.exec();
        m_pauseTimer.stop();
    }

    // Devices whose version request is aborted get "-" instead of the "..." placeholder.
    void abortAll() {
        for (Probe& p : m_probes) {
            p.guard->abort();
            m_nams.cutOff |= p.guard->cutOff();
        }
        for (VersionRequest& v : m_versions) {
            v.guard->abort();
            m_nams.cutOff |= v.guard->cutOff();
            v.dev->Web = QStringLiteral("-");
            v.dev->Sw = QStringLiteral("-");
        }
        m_probes.clear();
        m_versions.clear();
    }

    Managers m_nams;
    QEventLoop m_pauseLoop;
    QTimer m_pauseTimer;
    bool m_finishedMeanwhile = false;
    std::deque<QString> m_queue;
    std::vector<Probe> m_probes;
    std::vector<VersionRequest> m_versions;
    QList<DevicePtr> m_found;
    // Counts finished probes only, never version requests, so progress reaches m_total only when
    // every queued host was probed.
    int m_done = 0;
    const int m_total;
    ScanControl& m_control;
    const std::function<void(const DevicePtr&)>& m_onChange;
    const quint16 m_port;
};

} // namespace

QList<DevicePtr> scanNetwork(const QString& spec, ScanControl& control,
                             const std::function<void(const DevicePtr&)>& onChange,
                             const std::function<void(int, int)>& onProgress, quint16 port) {
    const QStringList hosts = getHostList(spec); // a bad text fails before anything is made
    Scan scan(hosts, control, onChange, port);
    return scan.run(onProgress);
}

} // namespace zelk
