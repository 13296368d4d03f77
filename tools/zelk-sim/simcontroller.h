#pragma once
// A stand-in for a Zelk-Control: answers the controller's HTTP requests with deterministic
// data and can misbehave on request (delays, error statuses, broken bodies, odd JSON shapes).
// Lives on the thread that created it and serves through that thread's event loop.
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTcpServer;

namespace zelk::sim {

struct Faults {
    QHash<QString, int> delayMs;      // path -> delay before answering
    int delayAllMs = 0;               // delay before every answer (a path's own delay wins)
    QHash<QString, int> status;       // path -> HTTP error status to send (e.g. 500, 404)
    QSet<QString> notJson;            // path -> body "<html>..." (not JSON), status 200
    QHash<QString, QString> dropKey;  // path -> reply key to leave out; on /eventlog "t" or "e"
                                      // is left out of every event
    bool numbersAsText = false;       // every number sent as a JSON string in invariant form
    bool singleValues = false;        // list keys sent as their first element (null when empty)
    bool nullLists = false;           // list keys sent as null
    int failEventPageAfter = -1;      // /eventlog pages with off >= N*n answer 500 (-1 off);
                                      // by offset, so a second load fails the same way
    QSet<QString> closeMidBody;       // path -> headers + half the body, then the connection closes
    QHash<QString, qint64> oversize;  // path -> valid JSON body of this many bytes (normal reply
                                      // padded with a long string under "pad"), streamed
    QHash<QString, int> slowBodyMs;   // path -> headers at once, the body trickled in small
                                      // pieces over this many ms (each piece resets an idle timer)
    QSet<QString> endlessChunked;     // path -> chunked body of 64 KiB chunks that never ends
    QSet<QString> noLength;           // path -> body without Content-Length, ended by closing
                                      // the connection (with oversize: that many bytes)
    QSet<QString> earlyHints;         // path -> a "103 Early Hints" interim reply first
    QSet<QString> endlessHeaders;     // path -> status line, then header lines that never end
    QHash<QString, QString> redirect; // path -> "302 Found" to this Location
    QJsonValue zelkidValue = 1;       // value of "zelkid" in /zelkid
    bool omitName = false;            // /zelkid without "name"
    bool htmlZelkid = false;          // /zelkid answers an HTML page (status 200)
    QByteArray reasonPhrase;          // reason phrase of every error status (empty: the usual one)
    qint64 nameSize = 0;              // > 0: the name padded with "x" to this many characters
    qint64 eventTextSize = 0;         // > 0: every event text padded with "x" to this many characters
};

struct SimOptions {
    QString name = QStringLiteral("Zelk-Control Sim");
    int logSize = 1000; // events in the log
    quint32 seed = 1;
    bool sendAnzahl = true; // /eventlog carries "anzahl"
    QString webver = QStringLiteral("1.4.2"), swver = QStringLiteral("2.7.0");
    QDateTime now;              // invalid = 2024-05-01 14:00; only its wall-clock time counts
    bool noRinses = false;      // the log holds no rinse (a controller that stopped rinsing)
    bool noErrors = false;      // the log holds no "Fehler" event
    qint64 clockOffsetSecs = 0; // the controller's clock runs this far ahead of now (< 0: behind)
    int insertDuringPaging = 0; // after each /eventlog page with off=0, this many new events join
                                // the top of the log (a controller logging while it is read)
    Faults faults;
};

// One request as the simulator saw it: from its arrival to the last byte of its answer handed to
// the socket (or the client leaving first). Microseconds of a monotonic clock shared by all
// simulators of the process, so the records of several can be laid side by side.
struct RequestSpan {
    QString target;
    qint64 startUs = 0;
    qint64 endUs = 0; // 0 while the answer is still due
};
// The clock of RequestSpan.
qint64 simClockUs();

// One answer before it goes on the wire (internal, shared with the connection handler).
struct SimReply {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    int delayMs = 0;
    bool closeMidBody = false;
    qint64 padTo = 0; // > 0: stream the body padded to this many bytes
    int slowMs = 0;   // > 0: spread the body over this many ms
    bool endlessChunked = false;
    bool noLength = false;
    bool earlyHints = false;
    bool endlessHeaders = false;
    QByteArray location; // sent as Location header when not empty
    QByteArray reason;   // reason phrase; empty: the usual one of the status
    int span = -1;       // index into the request spans
};

class SimController : public QObject {
    Q_OBJECT
public:
    explicit SimController(SimOptions opts = {}, QObject* parent = nullptr);
    ~SimController() override;

    // Listens on address:port (port 0 = free port). Returns the port, 0 on failure.
    quint16 listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    QString hostPort() const;       // "127.0.0.1:PORT"
    SimOptions& options();          // change faults between requests
    QStringList requestLog() const; // every request path with query, in arrival order
    void clearRequestLog();         // the spans too
    std::vector<RequestSpan> requestSpans() const;
    // Marks the end of a request's answer (once; later calls keep the first end).
    void endSpan(int index);
    int openConnections() const; // client connections not yet closed

    // The data it serves, before any fault is applied:
    QJsonObject spuel(const QString& mode) const; // empty object for an unknown letter
    QJsonObject temp(const QString& range) const; // empty object for an unknown letter
    QJsonArray events() const;                    // the whole log, newest first
    // Puts n new events on top of the log, each stepSecs after the one before (a manual rinse
    // each; stepSecs 0 gives n equal entries).
    void addEvents(int n, int stepSecs = 20);

    // Builds the answer to one GET request (target = path with query); records it in the log.
    SimReply answer(const QByteArray& method, const QByteArray& target);

private:
    struct Ev {
        qint64 t; // seconds since epoch, wall-clock time
        quint8 kind;
        quint8 arg; // rinse duration for the duration event
    };
    void ensureLog() const;
    QJsonObject eventObject(const Ev& ev) const;
    QJsonObject eventPage(qint64 off, qint64 n) const;
    const Ev& eventAt(size_t i) const; // the added events first, then the generated log
    QDateTime refTime() const;

    SimOptions m_opts;
    QTcpServer* m_server = nullptr;
    QStringList m_log;
    std::vector<RequestSpan> m_spans;
    mutable std::vector<Ev> m_evs;
    std::vector<Ev> m_added; // newest first, on top of m_evs
    mutable int m_evSize = -1;
    mutable quint32 m_evSeed = 0;
    mutable QDateTime m_evNow;
    mutable int m_evShape = 0;
    int shape() const { return (m_opts.noRinses ? 1 : 0) | (m_opts.noErrors ? 2 : 0); }
};

} // namespace zelk::sim
