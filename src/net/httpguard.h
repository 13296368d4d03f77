#pragma once
// Guards one network reply: a deadline over the whole request (sending until the last body
// byte) and a cap on the decoded body size, so a slow or hostile peer cannot hold us or fill
// memory. Shared by the controller client and the network scan.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace zelk {

class HttpResponseReader;

class ReplyGuard : public QObject {
    Q_OBJECT
public:
    // What the network thread may hold for a reply before we have read it.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;
    // Controllers do not redirect at all; more than a few in a row is a loop.
    static constexpr int kMaxRedirects = 5;
    // Takes ownership of reply (deleted with deleteLater when the guard goes).
    ReplyGuard(QNetworkReply* reply, int deadlineMs, qint64 maxBodyBytes, QObject* parent = nullptr);
    ~ReplyGuard() override;

    bool isFinished() const { return m_finished; }
    bool timedOut() const { return m_timedOut; }
    bool tooLarge() const { return m_tooLarge; }
    // We ended the reply before Qt did (deadline, cap, abort): the peer may still be sending
    // faster than Qt's network thread reads (header lines are read a byte at a time), and that
    // thread does not see the abort until the peer stops. Whether the request had gone out is
    // no guide: Qt reports that through the same thread, which may be too busy to say so.
    bool cutOff() const { return m_cutOff; }
    // True when finished with status 200..299 within deadline and cap.
    bool succeeded() const;
    // German reason of a failure ("Zeitüberschreitung...", "HTTP 404 Not Found", ...).
    QString failureText() const;
    // The peer's error status where that is the failure (failureText "HTTP 500 …"), else 0.
    int failedStatus() const;
    const QString& reasonPhrase() const { return m_reason; }
    // The failure is a time-out: our deadline or Qt's own.
    bool failedByTime() const { return m_timedOut || m_error == QNetworkReply::TimeoutError; }
    // For a person at the controller: what to check next after this failure ("Stimmt die
    // IP-Adresse? ..."); empty where nothing useful can be said.
    QString hintText() const;
    const QByteArray& body() const { return m_body; }
    // The body decoded by the reply's charset (UTF-8 when none is named).
    QString bodyText() const;
    // Charset named by the reply's content type, lower case; empty when none.
    QByteArray charset() const;
    // Ends the request now; finished() is still emitted exactly once.
    void abort();

signals:
    void finished();

private:
    void onReadyRead();
    void onFinished();
    void stop();
    void finish();
    // Appends n bytes of buf to the body and removes them from buf; false past the cap.
    bool takeBody(QByteArray& buf, qint64 n);
    void startDirect(const QUrl& url);
    void onDirectData(bool closed);
    void finishDirect(QNetworkReply::NetworkError error);

    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    int m_deadlineMs;
    qint64 m_max;
    QByteArray m_body;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
    int m_status = 0;
    QString m_reason;
    QByteArray m_contentType;
    QUrl m_redirectTarget;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_aborted = false;
    bool m_cutOff = false;
    // The request sent again on a connection of our own (see startDirect).
    QTcpSocket* m_direct = nullptr;
    std::unique_ptr<HttpResponseReader> m_directReader;
};

// Ends a manager whose replies are all gone. One that had a reply cut off is handed to a thread
// of its own to end there: Qt blocks for up to 5 s while its network thread is busy, and no
// deadline or window may wait for that. On Windows the handed-over ones have ended when the
// application object ends, before the process exits.
void endManager(std::unique_ptr<QNetworkAccessManager> nam, bool cutOff);

// A GET request without caching and with redirects only to the same host, as both clients send
// it. The proxy is a matter of the access manager: both set QNetworkProxy::NoProxy on theirs.
QNetworkRequest plainGet(const QUrl& url);

} // namespace zelk
