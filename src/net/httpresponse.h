#pragma once
// Reading an HTTP/1.1 response from the bytes of a connection of our own: status line and
// headers, then the body by Content-Length, by chunks or up to the end of the connection.
#include <QByteArray>
#include <QString>

namespace zelk {

// Moves the first n bytes of from to the end of body; false (and nothing moved) when body would
// pass max. Past the first MiB room for max is taken at once: growing step by step to tens of
// MiB leaves each outgrown copy behind in the heap (pages are only paid for once written).
bool appendCapped(QByteArray& body, QByteArray& from, qint64 n, qint64 max);

class HttpResponseReader {
public:
    enum class Step { More, Done, Bad, TooLarge };
    // The body goes to body, at most maxBody bytes.
    HttpResponseReader(QByteArray& body, qint64 maxBody) : m_body(body), m_max(maxBody) {}

    // Takes the next bytes. Informational replies (1xx but 101) are passed over; Bad, TooLarge
    // and Done are final.
    Step feed(const QByteArray& bytes);
    // Without a length the end of the connection is the end of the body.
    bool completeAtClose() const { return m_state == State::UntilClose; }
    // Of the final reply; 0 until its status line has come.
    int status() const { return m_status; }
    const QString& reason() const { return m_reason; }
    const QByteArray& contentType() const { return m_contentType; }

private:
    enum class State { Head, Length, ChunkSize, ChunkData, ChunkEnd, UntilClose };
    Step readHead();
    Step readChunkSize();

    QByteArray& m_body;
    qint64 m_max;
    QByteArray m_buf;
    State m_state = State::Head;
    qint64 m_left = 0;
    int m_status = 0;
    QString m_reason;
    QByteArray m_contentType;
};

} // namespace zelk
