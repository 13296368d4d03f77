/*
 * Parses an HTTP/1.x response piece by piece as the bytes of a connection arrive. feed appends
 * them to m_buf and runs a state machine: it starts at Head, then moves to Length, to the chunk
 * states or to UntilClose. It returns as soon as it needs more bytes or reaches a final step.
 * Every body byte goes through appendCapped into the caller's array, which the reader holds by
 * reference and which must outlive it. Bytes past the end of a complete response stay in m_buf
 * unread.
 */
#include "net/httpresponse.h"

#include <QList>

namespace zelk {

namespace {

constexpr qint64 kReserveFromBytes = 1024 * 1024;
// A head that has not ended within 64 KiB is Bad rather than buffered further.
constexpr qsizetype kMaxHead = 64 * 1024;
// Likewise a chunk size line that has no CRLF after 1 KiB is Bad.
constexpr qsizetype kMaxChunkLine = 1024;

} // namespace

bool appendCapped(QByteArray& body, QByteArray& from, qint64 n, qint64 max) {
    if (body.size() + n > max) return false;
    const qint64 needed = body.size() + n;
    // Room is reserved only when the array would have to grow anyway and is past 1 MiB. For
    // example, with a cap of 50 MiB, a body of 1 MiB and 8 KiB arriving, there is one reserve of
    // 50 MiB instead of repeated regrowth.
    if (needed > body.capacity() && needed > kReserveFromBytes) body.reserve(max);
    // When an empty body takes all of from, the arrays are swapped instead of copied; clear then
    // drops the empty array that from received.
    if (body.isEmpty() && n == from.size()) {
        body.swap(from);
        from.clear();
    } else {
        body.append(from.constData(), n);
        from.remove(0, n);
    }
    return true;
}

HttpResponseReader::Step HttpResponseReader::readHead() {
    for (;;) {
        // The head ends at the first blank line; splitting on \n leaves a \r on each line, which
        // trimmed removes.
        const qsizetype end = m_buf.indexOf("\r\n\r\n");
        if (end < 0) return m_buf.size() > kMaxHead ? Step::Bad : Step::More;
        const QList<QByteArray> lines = m_buf.left(end).split('\n');
        m_buf.remove(0, end + 4);
        const QByteArray statusLine = lines[0].trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int code = parts.value(1).toInt(&ok);
        // parts.value(1) yields an empty array when the status line has no code, so ok is false
        // and parts[1] below is never out of range. 101 is refused because a switched protocol is
        // no longer HTTP.
        if (!parts[0].startsWith("HTTP/1.") || !ok || code < 100 || code > 999 || code == 101)
            return Step::Bad;
        // 1xx replies such as 100 Continue have no body; the loop reads the next head from what
        // remains.
        if (code < 200) continue; // another informational reply
        m_status = code;
        // The reason is what follows the version, the code and their two spaces: "HTTP/1.1 404 Not
        // Found" gives mid(8 + 3 + 2) = "Not Found".
        m_reason = QString::fromLatin1(statusLine.mid(parts[0].size() + parts[1].size() + 2));
        qint64 length = -1;
        bool chunked = false;
        for (int i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0) continue;
            const QByteArray key = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (key == "content-type") m_contentType = value;
            if (key == "transfer-encoding") chunked = value.toLower().contains("chunked");
            if (key == "content-length") {
                length = value.toLongLong(&ok);
                if (!ok || length < 0) return Step::Bad;
            }
        }
        // 204 and 304 never carry a body, whatever their headers say.
        if (code == 204 || code == 304) return Step::Done;
        // Chunked wins over Content-Length when both are sent; a length above the cap is refused
        // before any body byte is read.
        if (chunked) {
            m_state = State::ChunkSize;
        } else if (length >= 0) {
            if (length > m_max) return Step::TooLarge;
            m_state = State::Length;
            m_left = length;
        } else {
            m_state = State::UntilClose;
        }
        return Step::More;
    }
}

HttpResponseReader::Step HttpResponseReader::readChunkSize() {
    const qsizetype eol = m_buf.indexOf("\r\n");
    if (eol < 0) return m_buf.size() > kMaxChunkLine ? Step::Bad : Step::More;
    bool ok = false;
    // The size is hex and may carry extensions after ';', so "1a;x=y" gives 26.
    const qint64 size = m_buf.left(eol).split(';').first().trimmed().toLongLong(&ok, 16);
    m_buf.remove(0, eol + 2);
    if (!ok || size < 0) return Step::Bad;
    if (size == 0) return Step::Done; // trailers are of no interest
    // Checked against the cap before the chunk's data arrive.
    if (m_body.size() + size > m_max) return Step::TooLarge;
    m_left = size;
    m_state = State::ChunkData;
    return Step::More;
}

HttpResponseReader::Step HttpResponseReader::feed(const QByteArray& bytes) {
    m_buf += bytes;
    for (;;) {
        switch (m_state) {
        case State::Head: {
            const Step s = readHead();
            // More with a new state means the head is done and m_buf may already hold body bytes,
            // so the loop goes on with them.
            if (s != Step::More || m_state == State::Head) return s;
            continue;
        }
        case State::Length: {
            const qint64 take = qMin<qint64>(m_left, m_buf.size());
            if (!appendCapped(m_body, m_buf, take, m_max)) return Step::TooLarge;
            m_left -= take;
            // Bytes beyond Content-Length stay in m_buf.
            return m_left == 0 ? Step::Done : Step::More;
        }
        case State::UntilClose:
            // Never Done: the body ends with the connection, which completeAtClose reports.
            return appendCapped(m_body, m_buf, m_buf.size(), m_max) ? Step::More : Step::TooLarge;
        case State::ChunkSize: {
            const Step s = readChunkSize();
            if (s != Step::More || m_state == State::ChunkSize) return s;
            continue;
        }
        case State::ChunkData: {
            const qint64 take = qMin<qint64>(m_left, m_buf.size());
            if (!appendCapped(m_body, m_buf, take, m_max)) return Step::TooLarge;
            m_left -= take;
            if (m_left > 0) return Step::More;
            // Each chunk's data must be followed by CRLF before the next size line.
            m_state = State::ChunkEnd;
            continue;
        }
        case State::ChunkEnd:
            if (m_buf.size() < 2) return Step::More;
            if (!m_buf.startsWith("\r\n")) return Step::Bad;
            m_buf.remove(0, 2);
            m_state = State::ChunkSize;
            continue;
        }
    }
}

} // namespace zelk
