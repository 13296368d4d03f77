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

constexpr int kMaxInFlight = 64;
constexpr int kProbeTimeoutMs = 1000;
constexpr int kVersionTimeoutMs = 4000;
// A controller's replies are a few hundred bytes; anything larger is not one of them.
constexpr qint64 kMaxReplyBytes = 64 * 1024;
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

bool parseObject(const QByteArray& body, QJsonObject* out) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    *out = doc.object();
    return true;
}

} // namespace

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

bool isControllerReply(const QByteArray& body, QString* name) {
    QJsonObject o;
    if (!parseObject(body, &o)) return false;
    if (!jsonHas(o, QStringLiteral("zelkid")) || !jsonHas(o, QStringLiteral("name"))) return false;
    if (!zelkidIsOne(jsonKey(o, QStringLiteral("zelkid")))) return false;
    if (name) *name = cappedText(jsonText(jsonKey(o, QStringLiteral("name"))), kMaxNameLength);
    return true;
}

QList<DevicePtr> scanNetwork(const QString& spec, ScanControl& control,
                             const std::function<void(const DevicePtr&)>& onChange,
                             const std::function<void(int, int)>& onProgress, quint16 port) {
    const QStringList hosts = getHostList(spec); // a bad text fails before anything is made

    // The clients outlive every guard (declared first, destroyed last).
    // A stalled request leaves its manager to endManager instead of blocking the end of the scan.
    struct Managers {
        std::unique_ptr<QNetworkAccessManager> probe = std::make_unique<QNetworkAccessManager>();
        std::unique_ptr<QNetworkAccessManager> version = std::make_unique<QNetworkAccessManager>();
        bool stalled = false;
        ~Managers() {
            endManager(std::move(probe), stalled);
            endManager(std::move(version), stalled);
        }
    } nams;
    QNetworkAccessManager& probeNam = *nams.probe;
    QNetworkAccessManager& versionNam = *nams.version;
    probeNam.setProxy(QNetworkProxy::NoProxy);
    versionNam.setProxy(QNetworkProxy::NoProxy);

    // The pause ends early when any request finishes; a finish seen before the pause starts
    // skips the wait. Declared before the requests, so it outlives every guard.
    QEventLoop pauseLoop;
    QTimer pauseTimer;
    pauseTimer.setSingleShot(true);
    QObject::connect(&pauseTimer, &QTimer::timeout, &pauseLoop, &QEventLoop::quit);
    bool finishedMeanwhile = false;

    std::deque<QString> queue(hosts.begin(), hosts.end());
    std::vector<Probe> probes;
    std::vector<VersionRequest> versions;
    QList<DevicePtr> found;
    int done = 0;
    const int total = int(hosts.size());
    control.cancel = false;

    auto watch = [&](ReplyGuard* g) {
        QObject::connect(g, &ReplyGuard::finished, &pauseLoop, [&]() {
            finishedMeanwhile = true;
            pauseLoop.quit();
        });
    };
    auto urlFor = [port](const QString& ip, const char* path) {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(ip);
        u.setPort(port);
        u.setPath(QLatin1String(path));
        return u;
    };
    auto abortAll = [&]() {
        for (Probe& p : probes)
            p.guard->abort();
        for (VersionRequest& v : versions) {
            v.guard->abort();
            v.dev->Web = QStringLiteral("-");
            v.dev->Sw = QStringLiteral("-");
        }
        probes.clear();
        versions.clear();
    };

    while ((!queue.empty() && !control.cancel) || !probes.empty() || !versions.empty()) {
        finishedMeanwhile = false;

        // Finished probes, last started first.
        for (int i = int(probes.size()) - 1; i >= 0; --i) {
            if (!probes[size_t(i)].guard->isFinished()) continue;
            Probe p = std::move(probes[size_t(i)]);
            probes.erase(probes.begin() + i);
            ++done;
            nams.stalled |= p.guard->stalled();
            QString name;
            if (!p.guard->succeeded() || !isControllerReply(p.guard->bodyText().toUtf8(), &name)) continue;
            auto dev = std::make_shared<DeviceRecord>();
            dev->Name = name;
            dev->Ip = p.ip;
            dev->Web = QStringLiteral("...");
            dev->Sw = QStringLiteral("...");
            found.append(dev);
            VersionRequest v{dev,
                             std::make_unique<ReplyGuard>(versionNam.get(plainGet(urlFor(p.ip, "/version"))),
                                                          kVersionTimeoutMs, kMaxReplyBytes)};
            watch(v.guard.get());
            versions.push_back(std::move(v));
            if (onChange) onChange(dev);
        }

        // Finished version requests, last first.
        for (int i = int(versions.size()) - 1; i >= 0; --i) {
            if (!versions[size_t(i)].guard->isFinished()) continue;
            VersionRequest v = std::move(versions[size_t(i)]);
            versions.erase(versions.begin() + i);
            nams.stalled |= v.guard->stalled();
            v.dev->Web = QStringLiteral("-");
            v.dev->Sw = QStringLiteral("-");
            QJsonObject o;
            if (v.guard->succeeded() && parseObject(v.guard->bodyText().toUtf8(), &o)) {
                const ControllerVersions known = parseVersions(o);
                if (known.web) v.dev->Web = cappedText(*known.web, kMaxNameLength);
                if (known.firmware) v.dev->Sw = cappedText(*known.firmware, kMaxNameLength);
            }
            if (onChange) onChange(v.dev);
        }

        // Refill.
        while (probes.size() < size_t(kMaxInFlight) && !queue.empty() && !control.cancel) {
            Probe p{queue.front(), nullptr};
            queue.pop_front();
            p.guard = std::make_unique<ReplyGuard>(probeNam.get(plainGet(urlFor(p.ip, "/zelkid"))),
                                                   kProbeTimeoutMs, kMaxReplyBytes);
            watch(p.guard.get());
            probes.push_back(std::move(p));
        }

        if (onProgress) onProgress(done, total);

        if (control.quitting) break;
        // Pause: the window keeps processing its events; text mode only the network's.
        if (finishedMeanwhile) {
            QCoreApplication::processEvents();
        } else {
            pauseTimer.start(control.textMode ? kPauseTextMs : kPauseWindowMs);
            pauseLoop.exec();
            pauseTimer.stop();
        }
        if (control.quitting) break;
    }
    if (control.quitting) abortAll();
    return found;
}

} // namespace zelk
