#pragma once
// Talks to one Zelk-Control over HTTP/JSON and fills the slots of the data set.
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QJsonObject>
#include <QObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace zelk {

class ReplyGuard;

class ControllerClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr qint64 kMaxBody = 64LL * 1024 * 1024;
    explicit ControllerClient(int timeoutMs = kDefaultTimeoutMs, QObject* parent = nullptr);
    ~ControllerClient() override;

    QNetworkAccessManager& nam() { return *m_nam; }
    // After a stalled request the manager's network thread may be busy for good: later
    // requests go through a fresh one.
    void dropStalledManager();
    int timeoutMs() const { return m_timeoutMs; }
    // Ends every wait at once (window closing): pending replies are aborted.
    void abortAll();

    // Requests waited for right now; getJson registers its guard for the time of its wait.
    void addPending(ReplyGuard* g);
    void removePending(ReplyGuard* g);

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_timeoutMs;
    QList<ReplyGuard*> m_pending;
};

// Waits until the guarded reply has finished (or its deadline passed). Window mode keeps the
// window's events flowing; text mode processes only the network.
void waitTask(ReplyGuard& guard);

// Trimmed, without a leading http:// or https:// (any case) and without anything from the
// first "/" on; a port stays.
QString normalizeAddress(const QString& address);
// GET "http://" + ZelkHost + pathAndQuery; parsed JSON value of the body.
QJsonValue getJson(const QString& pathAndQuery);
QString connectHost(const QString& address);
void loadSpuel(const QString& letter);
void loadTemp(const QString& letter);
// progress(received so far, controller's count or 0)
void loadLog(int cap, const std::function<void(int, int)>& progress = {});

// Case-insensitive key lookup in a JSON object; undefined when absent.
QJsonValue jsonKey(const QJsonObject& o, const QString& key);
bool jsonHas(const QJsonObject& o, const QString& key);

} // namespace zelk
