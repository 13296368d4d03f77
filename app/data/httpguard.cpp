#include "app/data/httpguard.h"

#include <QNetworkRequest>
#include <QStringDecoder>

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
    connect(reply, &QNetworkReply::requestSent, this, [this] { m_sent = true; });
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
    if (m_reply) {
        m_reply->disconnect(this);
        if (!m_reply->isFinished()) m_reply->abort();
        m_reply->deleteLater();
    }
}

void ReplyGuard::onReadyRead() {
    if (m_finished || !m_reply || m_tooLarge) return;
    // Count what arrives (already decompressed by the manager) and stop as soon as the cap is
    // passed, before the rest is buffered.
    const qint64 avail = m_reply->bytesAvailable();
    if (avail <= 0) return;
    if (m_body.size() + avail > m_max) {
        m_tooLarge = true;
        stop();
        return;
    }
    // Growing step by step to tens of MiB leaves each outgrown copy behind in the heap; past
    // the first MiB take room for the cap at once (pages are only paid for once written).
    const qint64 needed = m_body.size() + avail;
    if (needed > m_body.capacity() && needed > kReserveFromBytes) m_body.reserve(m_max);
    m_body += m_reply->read(avail);
}

void ReplyGuard::stop() {
    if (m_finished) return;
    if (m_reply && !m_reply->isFinished()) m_reply->abort();
    // abort() normally emits finished synchronously; make sure of it either way.
    if (!m_finished) onFinished();
}

void ReplyGuard::abort() {
    if (m_finished) return;
    m_aborted = true;
    stop();
}

void ReplyGuard::onFinished() {
    if (m_finished) return;
    if (m_reply) {
        if (!m_timedOut && !m_aborted && !m_tooLarge) onReadyRead();
        m_error = m_reply->error();
        m_errorString = m_reply->errorString();
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        m_contentType = m_reply->rawHeader("Content-Type");
        const QByteArray location = m_reply->rawHeader("Location");
        if (!location.isEmpty()) m_redirectTarget = m_reply->url().resolved(QUrl::fromEncoded(location));
    }
    m_finished = true;
    m_deadline.stop();
    emit finished();
}

bool ReplyGuard::succeeded() const {
    return m_finished && !m_timedOut && !m_tooLarge && !m_aborted && m_error == QNetworkReply::NoError
        && m_status >= 200 && m_status <= 299;
}

static QString limitText(qint64 bytes) {
    const qint64 mib = 1024 * 1024;
    if (bytes >= mib && bytes % mib == 0) return QStringLiteral("%1 MiB").arg(bytes / mib);
    return QStringLiteral("%1 Bytes").arg(bytes);
}

static QString durationText(int ms) {
    if (ms % 1000 == 0) return ms == 1000 ? QStringLiteral("1 Sekunde") : QStringLiteral("%1 Sekunden").arg(ms / 1000);
    return QStringLiteral("%1 Millisekunden").arg(ms);
}

QString ReplyGuard::failureText() const {
    if (!m_finished) return QStringLiteral("Anfrage läuft noch");
    if (m_timedOut) return QStringLiteral("Zeitüberschreitung nach %1").arg(durationText(m_deadlineMs));
    if (m_tooLarge) return QStringLiteral("Antwort zu groß (mehr als %1)").arg(limitText(m_max));
    if (m_aborted) return QStringLiteral("Anfrage abgebrochen");
    // The redirect status alone ("HTTP 302 Found") would not say why nothing came.
    if (m_error == QNetworkReply::TooManyRedirectsError)
        return QStringLiteral("Weiterleitung abgelehnt: mehr als %1 Weiterleitungen hintereinander (Schleife)")
            .arg(kMaxRedirects);
    if (m_error == QNetworkReply::InsecureRedirectError)
        return QStringLiteral("Weiterleitung nach %1 abgelehnt: nur Weiterleitungen zur selben Adresse werden befolgt")
            .arg(m_redirectTarget.toDisplayString());
    // A status from the peer says more than the transport error Qt derives from it.
    if (m_status != 0 && (m_status < 200 || m_status > 299)) {
        QString t = QStringLiteral("HTTP %1").arg(m_status);
        if (!m_reason.isEmpty()) t += QLatin1Char(' ') + m_reason;
        return t;
    }
    switch (m_error) {
    case QNetworkReply::NoError:
        return m_status == 0 ? QStringLiteral("Keine HTTP-Antwort erhalten") : QString();
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Verbindung abgelehnt");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("Host nicht gefunden");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("Verbindung vorzeitig geschlossen");
    case QNetworkReply::TimeoutError: return QStringLiteral("Zeitüberschreitung");
    case QNetworkReply::OperationCanceledError: return QStringLiteral("Anfrage abgebrochen");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("Netzwerk nicht erreichbar");
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure: return QStringLiteral("Ungültige HTTP-Antwort");
    case QNetworkReply::ProtocolUnknownError: return QStringLiteral("Protokoll nicht unterstützt");
    default:
        return QStringLiteral("Netzwerkfehler (%1)").arg(m_errorString);
    }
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

void endManager(std::unique_ptr<QNetworkAccessManager> nam, bool stalled) {
    if (!nam || !stalled) return;
    // Reachable to the end, so it is no leak to the sanitizers either.
    static auto* kept = new std::vector<std::unique_ptr<QNetworkAccessManager>>;
    kept->push_back(std::move(nam));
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
