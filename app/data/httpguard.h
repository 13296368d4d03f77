#pragma once
// Guards one network reply: a deadline over the whole request (sending until the last body
// byte) and a cap on the decoded body size, so a slow or hostile peer cannot hold us or fill
// memory. Shared by the controller client and the network scan.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

namespace zelk {

class ReplyGuard : public QObject {
    Q_OBJECT
public:
    // Takes ownership of reply (deleted with deleteLater when the guard goes).
    ReplyGuard(QNetworkReply* reply, int deadlineMs, qint64 maxBodyBytes, QObject* parent = nullptr);
    ~ReplyGuard() override;

    bool isFinished() const { return m_finished; }
    bool timedOut() const { return m_timedOut; }
    bool tooLarge() const { return m_tooLarge; }
    // True when finished with status 200..299 within deadline and cap.
    bool succeeded() const;
    // German reason of a failure ("Zeitüberschreitung...", "HTTP 404 Not Found", ...).
    QString failureText() const;
    const QByteArray& body() const { return m_body; }
    // The body decoded by the reply's charset (UTF-8 when none is named).
    QString bodyText() const;
    QNetworkReply* reply() const { return m_reply; }
    void abort();

signals:
    void finished();

private:
    void onReadyRead();
    void onFinished();

    QNetworkReply* m_reply;
    QTimer m_deadline;
    qint64 m_max;
    QByteArray m_body;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_aborted = false;
};

// A GET request without proxy and without caching, as both clients send it.
QNetworkRequest plainGet(const QUrl& url);

} // namespace zelk
