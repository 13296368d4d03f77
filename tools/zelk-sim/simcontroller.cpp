// HTTP side of the simulated controller: a small HTTP/1.1 server on QTcpServer, so that every
// fault (late answers, bodies cut off mid-way, huge bodies) can be produced on the socket.
#include "tools/zelk-sim/simcontroller.h"

#include "core/numfmt.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#endif

namespace zelk::sim {

namespace {

// The keys whose list values the nullLists and singleValues faults rewrite; a reply lacking a key
// is left as it is.
const QStringList kListKeys = {QStringLiteral("labels"), QStringLiteral("counts"), QStringLiteral("secs"),
                               QStringLiteral("values"), QStringLiteral("events")};

// Maps a status to its usual reason phrase; any status not listed gets "OK" below 400 and "Error"
// from 400 up.
QByteArray reason(int status) {
    switch (status) {
    case 103:
        return "Early Hints";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return status < 400 ? "OK" : "Error";
    }
}

// Walks arrays and objects recursively and replaces every JSON number with the text fmtRoundTrip
// gives for it, keeping strings, booleans and nulls as they are.
QJsonValue numbersToText(const QJsonValue& v) {
    if (v.isDouble()) return fmtRoundTrip(v.toDouble());
    if (v.isArray()) {
        QJsonArray a;
        for (const auto& e : v.toArray())
            a.append(numbersToText(e));
        return a;
    }
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = numbersToText(it.value());
        return o;
    }
    return v;
}

SimReply jsonReply(const QJsonObject& o) {
    SimReply r;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

// A reply's own reason phrase wins; an empty one falls back to the usual phrase of its status.
QByteArray phrase(const SimReply& r) {
    return r.reason.isEmpty() ? reason(r.status) : r.reason;
}

// Error pages carry an HTML body naming the status, such as "404 Not Found", so clients that
// expect JSON get something that does not parse.
SimReply errorReply(int status) {
    SimReply r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<html><body><h1>" + QByteArray::number(status) + ' ' + reason(status) + "</h1></body></html>";
    return r;
}

// The fixed HTML page sent with status 200 for the notJson and htmlZelkid faults.
SimReply htmlReply() {
    SimReply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<html><head><title>Router</title></head><body>Anmeldung</body></html>";
    return r;
}

// Accepts only a present, non-empty value made of ASCII digits, so "-1", "+3", " 5" and "" all
// fail; toLongLong still rejects values too large for qint64.
bool readCount(const QUrlQuery& q, const QString& key, qint64& out) {
    if (!q.hasQueryItem(key)) return false;
    const QString s = q.queryItemValue(key);
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    bool ok = false;
    out = s.toLongLong(&ok);
    return ok;
}

// The faults that change a reply's keys and values rather than its transport.
void reshapeBody(QJsonObject& o, const QString& path, const Faults& f) {
    // dropKey first removes a top-level key; on /eventlog a key that is not top-level is removed
    // from each event instead, and an element that is not an object becomes an empty object.
    if (f.dropKey.contains(path)) {
        const QString key = f.dropKey.value(path);
        if (o.contains(key)) {
            o.remove(key);
        } else if (path == QLatin1String("/eventlog")) {
            QJsonArray evs;
            for (const auto& e : o.value(QStringLiteral("events")).toArray()) {
                QJsonObject eo = e.toObject();
                eo.remove(key);
                evs.append(eo);
            }
            o.insert(QStringLiteral("events"), evs);
        }
    }
    // When both are set, nullLists wins over singleValues; an empty list under singleValues
    // becomes null.
    for (const QString& key : kListKeys) {
        if (!o.contains(key)) continue;
        if (f.nullLists) {
            o.insert(key, QJsonValue::Null);
        } else if (f.singleValues) {
            const QJsonArray a = o.value(key).toArray();
            o.insert(key, a.isEmpty() ? QJsonValue(QJsonValue::Null) : a.first());
        }
    }
    // Runs last, so the values that singleValues picked out are turned into text as well.
    if (f.numbersAsText) o = numbersToText(o).toObject();
}

// One client connection: requests are answered one after the other, in order.
class SimConnection : public QObject {
    Q_OBJECT
public:
    // Parented to the controller so openConnections can find it among its direct children; the
    // socket is reparented to the connection and goes away with it.
    SimConnection(SimController* sim, QTcpSocket* sock) : QObject(sim), m_sim(sim), m_sock(sock) {
        m_sock->setParent(this);
        connect(m_sock, &QTcpSocket::readyRead, this, &SimConnection::onRead);
        connect(m_sock, &QTcpSocket::bytesWritten, this, &SimConnection::pump);
        connect(m_sock, &QTcpSocket::disconnected, this, [this] {
            // A client that gave up ends its request here, not when the late answer would go.
            m_sim->endSpan(m_span);
            deleteLater();
        });
        // Only an error that leaves the socket unconnected ends the connection; other errors keep
        // it alive.
        connect(m_sock, &QTcpSocket::errorOccurred, this, [this] {
            if (m_sock->state() == QAbstractSocket::UnconnectedState) deleteLater();
        });
    }

    // Whether the client has closed or reset the connection, asked of the socket itself: Wine
    // can hold back the notice of a reset while this side waits to write.
    bool clientGone() const {
        // Peeking one byte with MSG_PEEK leaves any unread request data in place: 0 means an
        // orderly close, a would-block error means the peer is still there, and any other error is
        // taken as a reset.
        const qintptr fd = m_sock->socketDescriptor();
        if (fd == -1 || m_sock->state() == QAbstractSocket::UnconnectedState) return true;
        char c;
#ifdef Q_OS_WIN
        const int n = ::recv(SOCKET(fd), &c, 1, MSG_PEEK);
        if (n == SOCKET_ERROR) return WSAGetLastError() != WSAEWOULDBLOCK;
#else
        const ssize_t n = ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
#endif
        return n == 0;
    }

private:
    // Bytes gather in m_buf until a whole request is present; one read may hold several pipelined
    // requests.
    void onRead() {
        m_buf += m_sock->readAll();
        next();
    }

    void next() {
        // Parses and answers requests in arrival order until one stays in progress or the
        // connection is closing; later requests wait in m_buf until next is called again.
        while (!m_busy && !m_closing) {
            const qsizetype end = m_buf.indexOf("\r\n\r\n");
            if (end < 0) {
                // Once more than 64 KiB are buffered without a blank line, the client gets 431 and
                // the connection closes.
                if (m_buf.size() > 64 * 1024) { // no end of headers in sight
                    send(errorReply(431), false);
                }
                return;
            }
            const QByteArray head = m_buf.left(end);
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> reqLine = lines.value(0).trimmed().split(' ');
            qint64 bodyLen = 0;
            QByteArray connection;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray key = line.left(colon).trimmed().toLower();
                const QByteArray val = line.mid(colon + 1).trimmed();
                // A negative Content-Length is clamped to 0, and a value that does not parse also
                // counts as 0.
                if (key == "content-length")
                    bodyLen = qMax<qint64>(0, val.toLongLong());
                else if (key == "connection")
                    connection = val.toLower();
            }
            // Example: headers ending at index 100 with Content-Length 10 need 114 buffered bytes
            // before the request is taken out of m_buf.
            if (m_buf.size() < end + 4 + bodyLen) return; // wait for the (ignored) request body
            m_buf.remove(0, end + 4 + bodyLen);
            // The request is already taken out of the buffer, but the 400 reply closes the
            // connection, so nothing after it is parsed.
            if (reqLine.size() != 3 || !reqLine[2].startsWith("HTTP/")) {
                send(errorReply(400), false);
                return;
            }
            // HTTP/1.0 stays open only when it asks for keep-alive; any other version stays open
            // unless it asks for close.
            const bool keep =
                reqLine[2] == "HTTP/1.0" ? connection.contains("keep-alive") : !connection.contains("close");
            SimReply reply = m_sim->answer(reqLine[0], reqLine[1]);
            // Stored before any delay so that a client leaving during the delay ends this
            // request's span.
            m_span = reply.span;
            if (reply.delayMs > 0) {
                m_busy = true;
                // The reply is copied into the timer, and m_busy holds back the requests that
                // follow until it has gone out.
                QTimer::singleShot(reply.delayMs, this, [this, reply, keep] {
                    m_busy = false;
                    send(reply, keep);
                    next();
                });
                return;
            }
            send(reply, keep);
        }
    }

    void send(const SimReply& r, bool keep) {
        sendReply(r, keep);
        // Endless and padded answers are still going: they end when the client leaves.
        if (!m_busy) m_sim->endSpan(r.span);
    }

    void sendReply(const SimReply& r, bool keep) {
        // Without a length, closing is what ends the body; a cut-off body must close as well.
        if (r.closeMidBody || r.noLength) keep = false;
        if (r.endlessHeaders) {
            // Only the status line is written, and the 103 interim reply is not sent on this path.
            m_sock->write("HTTP/1.1 " + QByteArray::number(r.status) + ' ' + phrase(r) + "\r\n");
            // Each header line is 69 bytes; since no blank line ever follows, the headers never
            // end.
            m_endless = "X-Fuell: " + QByteArray(58, 'h') + "\r\n";
            m_busy = true;
            pump();
            return;
        }
        const QByteArray interim =
            r.earlyHints ? QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </zelk.css>; rel=preload\r\n\r\n")
                         : QByteArray();
        if (r.endlessChunked) {
            m_sock->write(interim + "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + phrase(r) +
                          "\r\nContent-Type: " + r.contentType + "\r\nTransfer-Encoding: chunked\r\n\r\n");
            // Chunk size 10000 in hex is 65536 bytes, matching the 64 KiB of data in each chunk;
            // no final zero-size chunk is ever sent.
            m_endless = "10000\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
            m_busy = true;
            pump();
            return;
        }
        QByteArray body = r.body;
        qint64 length = body.size();
        QByteArray tail;
        if (r.padTo > 0) {
            // {"pad":"xxx…", + rest of the reply; the x's are streamed as the socket drains.
            const QByteArray prefix = "{\"pad\":\"";
            // Example: body {"a":1} with padTo 100 gives prefix {"pad":" (8 bytes) and tail
            // ",+"a":1} (8 bytes), so 84 x's follow the prefix; a body of 2 bytes or less, such as
            // {}, gets the tail "} instead.
            tail = body.size() > 2 ? "\"," + body.mid(1) : QByteArray("\"}");
            // The announced length is never below prefix plus tail, so m_pad cannot go negative.
            length = qMax<qint64>(r.padTo, prefix.size() + tail.size());
            m_pad = length - prefix.size() - tail.size();
            body = prefix;
        }
        QByteArray out = interim + "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + phrase(r) +
                         "\r\nContent-Type: " + r.contentType +
                         (r.noLength ? QByteArray() : "\r\nContent-Length: " + QByteArray::number(length)) +
                         (r.location.isEmpty() ? QByteArray() : "\r\nLocation: " + r.location) +
                         "\r\nConnection: " + (keep ? "keep-alive" : "close") + "\r\n\r\n";
        if (r.closeMidBody) {
            // Full length announced, half of it sent.
            const QByteArray whole = r.padTo > 0 ? body + QByteArray(m_pad, 'x') + tail : body;
            m_pad = 0;
            m_sock->write(out + whole.left(whole.size() / 2));
            m_closing = true;
            // disconnectFromHost lets the queued bytes go out before the socket closes.
            m_sock->disconnectFromHost();
            return;
        }
        m_tail = tail;
        m_keep = keep;
        // A padded body is streamed by pump instead, so slowBodyMs has no effect when oversize is
        // also set for the path.
        if (r.slowMs > 0 && m_pad == 0) {
            m_sock->write(out);
            trickle(body, r.slowMs);
            return;
        }
        m_sock->write(out + body);
        // Padding is fed by pump, which also runs on every bytesWritten signal, until m_pad
        // reaches 0.
        if (m_pad > 0) {
            m_busy = true;
            pump();
        } else if (!keep) {
            m_closing = true;
            m_sock->disconnectFromHost();
        }
    }

    // Sends the body in pieces every 50 ms, so that it takes about `ms` in all.
    void trickle(const QByteArray& body, int ms) {
        m_busy = true;
        // Example: ms 1000 and a 1000-byte body give 20 ticks of 50 bytes each; an empty body ends
        // on the first tick.
        const int ticks = qMax(1, ms / 50);
        const qsizetype piece = qMax<qsizetype>(1, (body.size() + ticks - 1) / ticks);
        auto* timer = new QTimer(this);
        // The count of bytes sent is shared so that each timeout of the copied lambda sees the
        // progress of the ones before it.
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, body, piece, sent] {
            // A connection that has begun closing stops the trickle without ending the span.
            if (m_closing) {
                timer->deleteLater();
                return;
            }
            m_sock->write(body.mid(*sent, piece));
            *sent += piece;
            if (*sent < body.size()) return;
            timer->deleteLater();
            m_busy = false;
            m_sim->endSpan(m_span);
            if (!m_keep) {
                m_closing = true;
                m_sock->disconnectFromHost();
                return;
            }
            next();
        });
        timer->start(50);
    }

    // Feeds the padding of an oversized body, then ends the reply; an endless reply is fed
    // for as long as the peer reads.
    void pump() {
        if (m_closing) return;
        if (!m_endless.isEmpty()) {
            // Keeps no more than about 256 KiB queued on the socket, refilled each time bytes are
            // written, so memory stays bounded however long the peer reads.
            while (m_sock->bytesToWrite() < 256 * 1024)
                m_sock->write(m_endless);
            return;
        }
        // Also reached on bytesWritten after ordinary replies, where there is nothing left to
        // feed.
        if (m_pad <= 0) return;
        while (m_pad > 0 && m_sock->bytesToWrite() < 256 * 1024) {
            const qint64 chunk = qMin<qint64>(m_pad, 64 * 1024);
            m_sock->write(QByteArray(chunk, 'x'));
            m_pad -= chunk;
        }
        if (m_pad > 0) return;
        // The tail closes the padded string and carries the rest of the real reply, so the body
        // ends as valid JSON of exactly the announced length.
        m_sock->write(m_tail);
        m_tail.clear();
        m_busy = false;
        m_sim->endSpan(m_span);
        if (!m_keep) {
            m_closing = true;
            m_sock->disconnectFromHost();
            return;
        }
        // Not from here: send() may be on the stack.
        QMetaObject::invokeMethod(this, &SimConnection::next, Qt::QueuedConnection);
    }

    SimController* m_sim;
    QTcpSocket* m_sock;
    // Stays -1 until the first request is answered; endSpan ignores -1.
    int m_span = -1; // the request answered last or being answered
    // Received bytes not yet parsed into a request.
    QByteArray m_buf;
    // The end of a padded body, written once the padding is done.
    QByteArray m_tail;
    QByteArray m_endless; // repeated without end once set
    // Padding bytes still to be written for the current reply.
    qint64 m_pad = 0;
    // True while a reply is delayed, trickling or streaming; next parses nothing meanwhile.
    bool m_busy = false;
    bool m_keep = true;
    // Set once this side closes; no further request is answered and streaming stops.
    bool m_closing = false;
};

} // namespace

SimController::SimController(SimOptions opts, QObject* parent) : QObject(parent), m_opts(std::move(opts)) {}

SimController::~SimController() = default;

// The server is created once; each new connection gets a SimConnection that the controller owns,
// and a second call closes the old listener before listening again.
quint16 SimController::listen(const QHostAddress& address, quint16 port) {
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection, since one newConnection signal may stand for
            // several.
            while (QTcpSocket* s = m_server->nextPendingConnection()) {
                new SimConnection(this, s);
            }
        });
    }
    if (m_server->isListening()) m_server->close();
    if (!m_server->listen(address, port)) return 0;
    return m_server->serverPort();
}

// An IPv6 address is bracketed, as in "[::1]:8080"; an empty string when not listening.
QString SimController::hostPort() const {
    if (!m_server || !m_server->isListening()) return {};
    const QHostAddress a = m_server->serverAddress();
    const QString host = a.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + a.toString() + QLatin1Char(']')
                             : a.toString();
    return host + QLatin1Char(':') + QString::number(m_server->serverPort());
}

// answer reads the faults on every request, so changes apply from the next request on.
SimOptions& SimController::options() {
    return m_opts;
}
QStringList SimController::requestLog() const {
    return m_log;
}
// Counts only connections whose client is still there, so a connection whose client has left but
// that has not yet been deleted is not counted.
int SimController::openConnections() const {
    int open = 0;
    for (const SimConnection* c : findChildren<SimConnection*>(Qt::FindDirectChildrenOnly))
        if (!c->clientGone()) ++open;
    return open;
}
void SimController::clearRequestLog() {
    m_log.clear();
    // Spans held by connections still answering now point past the end, and endSpan ignores them.
    m_spans.clear();
}

// steady_clock has an arbitrary epoch, so only differences between these values mean anything.
qint64 simClockUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<RequestSpan> SimController::requestSpans() const {
    return m_spans;
}

void SimController::endSpan(int index) {
    // An index of -1 or one out of range is ignored, and a span that has already ended keeps its
    // first end.
    if (index >= 0 && size_t(index) < m_spans.size() && m_spans[size_t(index)].endUs == 0)
        m_spans[size_t(index)].endUs = simClockUs();
}

SimReply SimController::answer(const QByteArray& method, const QByteArray& target) {
    QByteArray t = target;
    if (t.startsWith("http://")) { // absolute form: keep the path
        const qsizetype slash = t.indexOf('/', 7);
        t = slash < 0 ? QByteArray("/") : t.mid(slash);
    }
    // Logged before any checks, so requests that get errors are recorded too.
    m_log.append(QString::fromUtf8(t));
    m_spans.push_back(RequestSpan{QString::fromUtf8(t), simClockUs(), 0});
    const int span = int(m_spans.size()) - 1;
    const qsizetype qm = t.indexOf('?');
    const QString path = QString::fromUtf8(qm < 0 ? t : t.left(qm));
    const QUrlQuery query(QString::fromUtf8(qm < 0 ? QByteArray() : t.mid(qm + 1)));
    const Faults& f = m_opts.faults;

    SimReply r = [&]() -> SimReply {
        static const QStringList known = {QStringLiteral("/zelkid"), QStringLiteral("/version"),
                                          QStringLiteral("/spuelstatistik"), QStringLiteral("/tempstatistik"),
                                          QStringLiteral("/eventlog")};
        // The order fixes precedence: a wrong method first (405 on known paths, 404 elsewhere),
        // then status and redirect faults, which also apply to unknown paths, then 404, then the
        // HTML faults.
        if (method != "GET") return errorReply(known.contains(path) ? 405 : 404);
        if (f.status.contains(path)) return errorReply(f.status.value(path));
        if (f.redirect.contains(path)) {
            SimReply moved = errorReply(302);
            moved.location = f.redirect.value(path).toUtf8();
            return moved;
        }
        if (!known.contains(path)) return errorReply(404);
        if (f.notJson.contains(path) || (path == QLatin1String("/zelkid") && f.htmlZelkid))
            return htmlReply();

        QJsonObject o;
        if (path == QLatin1String("/zelkid")) {
            o.insert(QStringLiteral("zelkid"), f.zelkidValue);
            QString name = m_opts.name;
            // A name is padded up to nameSize but never cut when it is longer.
            if (f.nameSize > name.size()) name += QString(f.nameSize - name.size(), QLatin1Char('x'));
            if (!f.omitName) o.insert(QStringLiteral("name"), name);
        } else if (path == QLatin1String("/version")) {
            o.insert(QStringLiteral("webver"), m_opts.webver);
            o.insert(QStringLiteral("swver"), m_opts.swver);
        } else if (path == QLatin1String("/spuelstatistik")) {
            o = spuel(query.queryItemValue(QStringLiteral("mode")));
            if (o.isEmpty()) return errorReply(400);
        } else if (path == QLatin1String("/tempstatistik")) {
            o = temp(query.queryItemValue(QStringLiteral("range")));
            if (o.isEmpty()) return errorReply(400);
        } else {
            qint64 off = 0, n = 0;
            if (!readCount(query, QStringLiteral("off"), off) || !readCount(query, QStringLiteral("n"), n))
                return errorReply(400);
            // Example: failEventPageAfter 2 with n 50 lets pages at off 0 and 50 through and fails
            // from off 100 on; n 0 never fails.
            if (f.failEventPageAfter >= 0 && n > 0 && off >= qint64(f.failEventPageAfter) * n)
                return errorReply(500);
            o = eventPage(off, n);
            // The next page is asked for after the log has moved on.
            if (off == 0 && m_opts.insertDuringPaging > 0) addEvents(m_opts.insertDuringPaging);
        }

        reshapeBody(o, path, f);
        SimReply ok = jsonReply(o);
        // Transport faults are attached only to successful JSON replies; error, redirect and HTML
        // replies go out whole.
        ok.padTo = f.oversize.value(path, 0);
        ok.closeMidBody = f.closeMidBody.contains(path);
        ok.slowMs = f.slowBodyMs.value(path, 0);
        ok.endlessChunked = f.endlessChunked.contains(path);
        ok.noLength = f.noLength.contains(path);
        return ok;
    }();
    // The reasonPhrase fault replaces the phrase of every error status; left empty, it lets
    // phrase() fall back to the usual one.
    if (r.status >= 400) r.reason = f.reasonPhrase;
    // A path's own delay wins over delayAllMs, even when it is 0.
    r.delayMs = f.delayMs.value(path, f.delayAllMs);
    r.span = span;
    // Early hints and endless headers apply to every reply on the path, error pages included.
    r.earlyHints = f.earlyHints.contains(path);
    r.endlessHeaders = f.endlessHeaders.contains(path);
    return r;
}

} // namespace zelk::sim

#include "simcontroller.moc"
