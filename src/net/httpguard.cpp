#include "net/httpguard.h"

#include "net/httpresponse.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <vector>

namespace zelk {

ReplyGuard::ReplyGuard(QNetworkReply* reply, int deadlineMs, qint64 maxBodyBytes, QObject* parent)
    : QObject(parent), m_reply(reply), m_deadlineMs(deadlineMs), m_max(maxBodyBytes) {
    m_deadline.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the deadline is a promise to the user.
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_finished) return;
        m_timedOut = true;
        stop();
    });
    if (!reply) {
        // Nothing to wait for: report at once, but from the event loop like a real reply.
        m_error = QNetworkReply::UnknownNetworkError;
        QTimer::singleShot(0, this, [this] { onFinished(); });
        return;
    }
    // Without a limit the network thread reads on for as long as the peer sends, queueing all of
    // it for this thread and missing the abort; with one it waits until we have taken the data.
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QIODevice::readyRead, this, &ReplyGuard::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &ReplyGuard::onFinished);
    // A reply deleted by someone else (its manager going away) must not leave a wait hanging.
    connect(reply, &QObject::destroyed, this, [this] {
        if (!m_finished) {
            m_aborted = true;
            onFinished();
        }
    });
    m_deadline.start(deadlineMs);
    if (reply->isFinished()) QTimer::singleShot(0, this, [this] { onFinished(); });
}

ReplyGuard::~ReplyGuard() {
    m_deadline.stop();
    if (m_direct) {
        m_direct->disconnect(this);
        m_direct->abort();
    }
    if (m_reply) {
        m_reply->disconnect(this);
        if (!m_reply->isFinished()) m_reply->abort();
        m_reply->deleteLater();
    }
}

void ReplyGuard::onReadyRead() {
    if (m_finished || !m_reply || m_tooLarge || m_direct) return;
    // Count what arrives (already decompressed by the manager) and stop as soon as the cap is
    // passed, before the rest is buffered.
    const qint64 avail = m_reply->bytesAvailable();
    if (avail <= 0) return;
    if (m_body.size() + avail > m_max) {
        m_tooLarge = true;
        stop();
        return;
    }
    QByteArray data = m_reply->read(avail);
    takeBody(data, data.size());
}

bool ReplyGuard::takeBody(QByteArray& buf, qint64 n) {
    return appendCapped(m_body, buf, n, m_max);
}

void ReplyGuard::stop() {
    if (m_finished) return;
    if (m_direct) {
        m_direct->disconnect(this);
        m_direct->abort();
        finish();
        return;
    }
    if (m_reply && !m_reply->isFinished()) {
        m_cutOff = true;
        m_reply->abort();
    }
    // abort() normally emits finished synchronously; make sure of it either way.
    if (!m_finished) onFinished();
}

void ReplyGuard::abort() {
    if (m_finished) return;
    m_aborted = true;
    stop();
}

void ReplyGuard::onFinished() {
    if (m_finished || m_direct) return;
    if (m_reply) {
        if (!m_timedOut && !m_aborted && !m_tooLarge) onReadyRead();
        m_error = m_reply->error();
        m_errorString = m_reply->errorString();
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        m_contentType = m_reply->rawHeader("Content-Type");
        const QByteArray location = m_reply->rawHeader("Location");
        if (!location.isEmpty()) m_redirectTarget = m_reply->url().resolved(QUrl::fromEncoded(location));
        // Qt ends a reply at an informational status ("103 Early Hints") and drops the answer
        // that follows it on the wire.
        if (!m_timedOut && !m_aborted && !m_tooLarge && m_error == QNetworkReply::NoError &&
            m_status >= 100 && m_status <= 199 && m_status != 101) {
            startDirect(m_reply->url());
            return;
        }
    }
    finish();
}

void ReplyGuard::finish() {
    if (m_finished) return;
    m_finished = true;
    m_deadline.stop();
    emit finished();
}

// The request once more, on a connection of our own that passes over informational replies;
// same deadline, same cap. Sent without Accept-Encoding, so the body comes as it is.
void ReplyGuard::startDirect(const QUrl& url) {
    m_status = 0;
    m_reason.clear();
    m_contentType.clear();
    m_body.clear();
    m_directReader = std::make_unique<HttpResponseReader>(m_body, m_max);
    m_direct = new QTcpSocket(this);
    m_direct->setProxy(QNetworkProxy::NoProxy);
    m_direct->setReadBufferSize(kReadBufferBytes);
    connect(m_direct, &QTcpSocket::readyRead, this, [this] { onDirectData(false); });
    connect(m_direct, &QTcpSocket::disconnected, this, [this] { onDirectData(true); });
    connect(m_direct, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        switch (e) {
        case QAbstractSocket::RemoteHostClosedError:
            onDirectData(true);
            return;
        case QAbstractSocket::ConnectionRefusedError:
            finishDirect(QNetworkReply::ConnectionRefusedError);
            return;
        case QAbstractSocket::HostNotFoundError:
            finishDirect(QNetworkReply::HostNotFoundError);
            return;
        default:
            m_errorString = m_direct->errorString();
            finishDirect(QNetworkReply::UnknownNetworkError);
        }
    });
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() >= 0) host += ':' + QByteArray::number(url.port());
    m_direct->connectToHost(url.host(), quint16(url.port(80)));
    m_direct->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                    "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

void ReplyGuard::onDirectData(bool closed) {
    if (m_finished || !m_direct) return;
    const HttpResponseReader::Step step = m_directReader->feed(m_direct->readAll());
    m_status = m_directReader->status();
    m_reason = m_directReader->reason();
    m_contentType = m_directReader->contentType();
    switch (step) {
    case HttpResponseReader::Step::Done:
        finishDirect(QNetworkReply::NoError);
        return;
    case HttpResponseReader::Step::Bad:
        finishDirect(QNetworkReply::ProtocolFailure);
        return;
    case HttpResponseReader::Step::TooLarge:
        m_tooLarge = true;
        finishDirect(QNetworkReply::OperationCanceledError);
        return;
    case HttpResponseReader::Step::More:
        if (!closed) return;
        // Without a length the end of the connection is the end of the body.
        finishDirect(m_directReader->completeAtClose() ? QNetworkReply::NoError
                                                       : QNetworkReply::RemoteHostClosedError);
    }
}

void ReplyGuard::finishDirect(QNetworkReply::NetworkError error) {
    if (m_finished) return;
    m_error = error;
    m_direct->disconnect(this);
    m_direct->abort();
    finish();
}

bool ReplyGuard::succeeded() const {
    return m_finished && !m_timedOut && !m_tooLarge && !m_aborted && m_error == QNetworkReply::NoError &&
           m_status >= 200 && m_status <= 299;
}

static QString limitText(qint64 bytes) {
    const qint64 mib = 1024 * 1024;
    if (bytes >= mib && bytes % mib == 0) return QStringLiteral("%1 MiB").arg(bytes / mib);
    return QStringLiteral("%1 Bytes").arg(bytes);
}

static QString durationText(int ms) {
    if (ms % 1000 == 0)
        return ms == 1000 ? QStringLiteral("1 Sekunde") : QStringLiteral("%1 Sekunden").arg(ms / 1000);
    return QStringLiteral("%1 Millisekunden").arg(ms);
}

int ReplyGuard::failedStatus() const {
    if (!m_finished || m_timedOut || m_tooLarge || m_aborted) return 0;
    // A refused redirect is the failure, not its status.
    if (m_error == QNetworkReply::TooManyRedirectsError || m_error == QNetworkReply::InsecureRedirectError)
        return 0;
    // A status from the peer says more than the transport error Qt derives from it.
    return m_status != 0 && (m_status < 200 || m_status > 299) ? m_status : 0;
}

QString ReplyGuard::failureText() const {
    if (!m_finished) return QStringLiteral("Anfrage läuft noch");
    if (m_timedOut) return QStringLiteral("Zeitüberschreitung nach %1").arg(durationText(m_deadlineMs));
    if (m_tooLarge) return QStringLiteral("Antwort zu groß (mehr als %1)").arg(limitText(m_max));
    if (m_aborted) return QStringLiteral("Anfrage abgebrochen");
    // The redirect status alone ("HTTP 302 Found") would not say why nothing came.
    if (m_error == QNetworkReply::TooManyRedirectsError)
        return QStringLiteral(
                   "Weiterleitung abgelehnt: mehr als %1 Weiterleitungen hintereinander (Schleife)")
            .arg(kMaxRedirects);
    if (m_error == QNetworkReply::InsecureRedirectError)
        return QStringLiteral(
                   "Weiterleitung nach %1 abgelehnt: nur Weiterleitungen zur selben Adresse werden befolgt")
            .arg(m_redirectTarget.toDisplayString());
    if (failedStatus() != 0) {
        QString t = QStringLiteral("HTTP %1").arg(m_status);
        if (!m_reason.isEmpty()) t += QLatin1Char(' ') + m_reason;
        return t;
    }
    switch (m_error) {
    case QNetworkReply::NoError:
        return m_status == 0 ? QStringLiteral("Keine HTTP-Antwort erhalten") : QString();
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Host nicht gefunden");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Verbindung vorzeitig geschlossen");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Zeitüberschreitung");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Anfrage abgebrochen");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Netzwerk nicht erreichbar");
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("Ungültige HTTP-Antwort");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("Protokoll nicht unterstützt");
    default:
        return QStringLiteral("Netzwerkfehler (%1)").arg(m_errorString);
    }
}

QString ReplyGuard::hintText() const {
    if (!m_finished || m_tooLarge || m_aborted) return QString();
    if (m_timedOut || (m_status == 0 && m_error == QNetworkReply::TimeoutError))
        return QStringLiteral("Die Steuerung antwortet nicht. Ist sie eingeschaltet und im selben Netz wie "
                              "der PC? Ist die Weboberfläche im Browser erreichbar?");
    if (m_status != 0) return QString();
    if (m_error == QNetworkReply::ConnectionRefusedError)
        return QStringLiteral("Stimmt die IP-Adresse? Ist die Weboberfläche im Browser erreichbar?");
    if (m_error == QNetworkReply::HostNotFoundError)
        return QStringLiteral("Name unbekannt – bitte die IP-Adresse eingeben.");
    return QString();
}

QByteArray ReplyGuard::charset() const {
    // Content-Type: application/json; charset="utf-8"
    const QList<QByteArray> parts = m_contentType.split(';');
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const int eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray v = p.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        return v.toLower();
    }
    return {};
}

QString ReplyGuard::bodyText() const {
    const QByteArray cs = charset();
    if (!cs.isEmpty() && cs != "utf-8" && cs != "utf8") {
        QStringDecoder dec(cs.constData());
        if (dec.isValid()) return dec.decode(m_body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(m_body);
}

namespace {

// Each cut-off manager ends on a thread of its own, so that Qt's wait for a busy network thread
// holds up nobody, not even the next cut-off one. Reachable to the end, so nothing left here is
// a leak to the sanitizers either.
QMutex retiringMutex;
std::vector<QThread*>* retiring = nullptr;

// On Windows each manager's network thread must end before the process does: the threads still
// running are ended first, and one ended inside a lock holds up the process's exit. Elsewhere the
// process ends without waiting for them.
[[maybe_unused]] void waitForRetiring() {
    std::vector<QThread*> threads;
    {
        QMutexLocker lock(&retiringMutex);
        threads = *retiring;
    }
    for (QThread* t : threads)
        t->wait(); // each waits up to 5 s for its network thread
}

} // namespace

void endManager(std::unique_ptr<QNetworkAccessManager> nam, bool cutOff) {
    if (!nam || !cutOff) return; // its network thread is idle: ends here at once
    QMutexLocker lock(&retiringMutex);
    if (!retiring) {
        retiring = new std::vector<QThread*>;
#ifdef Q_OS_WIN
        qAddPostRoutine(waitForRetiring); // as the application object ends
#endif
    }
    // Threads that have ended their manager are done.
    retiring->erase(std::remove_if(retiring->begin(), retiring->end(),
                                   [](QThread* t) {
                                       if (!t->isFinished()) return false;
                                       delete t;
                                       return true;
                                   }),
                    retiring->end());
    // Its replies are gone (no guard outlives its manager), so nothing here touches it again.
    QNetworkAccessManager* const retired = nam.release();
    QThread* const thread = QThread::create([retired] { delete retired; });
    thread->setObjectName(QStringLiteral("Zelk-Statistik: Netzwerk-Ende"));
    retired->moveToThread(thread);
    thread->start();
    retiring->push_back(thread);
}

QNetworkRequest plainGet(const QUrl& url) {
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    req.setMaximumRedirectsAllowed(ReplyGuard::kMaxRedirects);
    // Plain HTTP to small embedded servers: no HTTP/2 upgrade attempts.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return req;
}

} // namespace zelk
