#pragma once
// Talks to one Zelk-Control over HTTP/JSON and fills the slots of the data set.
#include "core/errors.h"
#include "core/kinds.h"
#include "core/session.h"
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelk {

class ReplyGuard;

// A request that failed: the message, and in brief what went wrong ("HTTP 500",
// "Zeitüberschreitung nach 10 Sekunden") for a table cell.
class RequestError : public ZelkError {
public:
    RequestError(const QString& message, const QString& brief, const char* where)
        : ZelkError(message, where), m_brief(brief) {}
    const QString& brief() const noexcept { return m_brief; }

private:
    QString m_brief;
};

class ControllerClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr qint64 kMaxBody = 64LL * 1024 * 1024;
    explicit ControllerClient(int timeoutMs = kDefaultTimeoutMs, QObject* parent = nullptr);
    ~ControllerClient() override;

    QNetworkAccessManager& nam() { return *m_nam; }
    // After a cut-off reply the manager's network thread may be busy for a while: later
    // requests go through a fresh one, and the old one ends without anybody waiting for it,
    // once no wait holds a reply of it any more (endRetiredManagers).
    void retireManager();
    void endRetiredManagers();
    int timeoutMs() const { return m_timeoutMs; }
    // Ends every wait at once (window closing): pending replies are aborted and every later
    // wait fails at once.
    void abortAll();
    bool isQuitting() const { return m_quitting; }
    // Lets requests run again after abortAll (a client that outlives its window).
    void resetQuitting() { m_quitting = false; }
    // Window mode keeps the window's events flowing while it waits; text mode has no user input
    // and processes only the network.
    void setProcessUserInput(bool on) { m_processUserInput = on; }
    bool processesUserInput() const { return m_processUserInput; }

    // Requests waited for right now; getJson registers its guard for the time of its wait.
    void addPending(ReplyGuard* g);
    void removePending(ReplyGuard* g);

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_retired;
    int m_timeoutMs;
    QList<ReplyGuard*> m_pending;
    bool m_quitting = false;
    bool m_processUserInput = true;
};

// Waits until the guarded reply has finished (or its deadline passed), with the client's wait
// policy; fails at once when the client is quitting.
void waitTask(ControllerClient& client, ReplyGuard& guard);

// The host as parseHostAddress() reads it ("host", "host:port", "[v6]:port"); empty when the
// text names no controller.
QString normalizeAddress(const QString& address);
// GET "http://" + host + pathAndQuery; parsed JSON value of the body.
QJsonValue getJson(ControllerClient& client, const QString& host, const QString& pathAndQuery);
// Sets session.host (before asking: a failing controller is still the one the user chose),
// asks for the name and sets session.name. Returns the name.
QString connectHost(ControllerClient& client, Session& session, const QString& address);
// Each load asks session.host and replaces its slot only when the whole reply was read.
void loadSpuel(ControllerClient& client, Session& session, RinsePeriod period);
void loadTemp(ControllerClient& client, Session& session, TempRange range);
// Events that loadLog with this cap asks for at most: whole pages until the cap is reached.
int logRequestLimit(int cap);
// progress(received so far, controller's count or 0)
void loadLog(ControllerClient& client, Session& session, int cap,
             const std::function<void(int, int)>& progress = {});

// Case-insensitive key lookup in a JSON object; undefined when absent.
QJsonValue jsonKey(const QJsonObject& o, const QString& key);
bool jsonHas(const QJsonObject& o, const QString& key);

// The controller's "/version" answer: web and firmware version, each only where it tells it.
struct ControllerVersions {
    std::optional<QString> web;
    std::optional<QString> firmware;
};
ControllerVersions parseVersions(const QJsonObject& o);

} // namespace zelk
