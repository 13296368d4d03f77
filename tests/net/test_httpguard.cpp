// ReplyGuard against a tiny scripted HTTP server on loopback: deadline over the whole body,
// one finished signal, the cap on decoded bytes, charset decoding.
#include "net/httpguard.h"
#include "support/testmain.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>

using namespace zelk;

namespace {

// Answers every request by running script on the socket once the request head has arrived.
class RawServer : public QTcpServer {
public:
    // Set by each test before the request is sent, and run with the accepted socket once the
    // request head has arrived. Because of the check at the start of the readyRead slot, it runs
    // at most once per connection.
    std::function<void(QTcpSocket*)> script;
    RawServer() {
        // Port 0 lets the system pick a free port; url() reads the chosen one back through
        // serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every queued connection in one signal, since several can be pending by the
            // time the slot runs.
            while (QTcpSocket* s = nextPendingConnection()) {
                // Held by shared pointer so the buffer for this connection lives as long as the
                // readyRead slot that captures it.
                auto head = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
                    // Once the blank line has been seen, later bytes such as a request body are
                    // ignored, so script is not run a second time.
                    if (head->contains("\r\n\r\n")) return;
                    *head += s->readAll();
                    // The blank line can arrive split over two reads, so the search runs on
                    // everything gathered so far, not on the latest chunk.
                    if (head->contains("\r\n\r\n")) script(s);
                });
            }
        });
    }
    // The path is arbitrary, because RawServer never looks at the request line.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(serverPort())); }
};

// extra must be whole header lines, each ending in CRLF; the last CRLF closes the head. Example:
// head("text/plain", 3) yields "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length:
// 3\r\n\r\n".
QByteArray head(const QByteArray& contentType, qint64 length, const QByteArray& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + extra + "\r\n";
}

} // namespace

class TestHttpGuard : public QObject {
    Q_OBJECT
    QNetworkAccessManager nam;

private slots:
    void initTestCase() { nam.setProxy(QNetworkProxy::NoProxy); }
    void deadlineCoversWholeBody();
    void finishedOnceAfterAbort();
    void capOnDecodedBytes_data();
    void capOnDecodedBytes();
    void charset_data();
    void charset();
    void errorStatusNamed();
    void interimReplies_data();
    void interimReplies();
};

void TestHttpGuard::deadlineCoversWholeBody() {
    // A byte every 50 ms never looks idle, yet the request as a whole takes too long.
    RawServer srv;
    srv.script = [](QTcpSocket* s) {
        // Announces 100 bytes, then sends one space every 50 ms. The full body would take 5 s, far
        // past the 400 ms deadline, yet the connection is never silent for long.
        s->write(head("application/json", 100));
        // Parented to the socket, so the timer goes away when the socket does.
        auto* t = new QTimer(s);
        QObject::connect(t, &QTimer::timeout, s, [s] { s->write(" "); });
        t->start(50);
    };
    // Deadline 400 ms, cap 1 MiB (1 << 20). The cap is far above anything sent here, so only the
    // deadline can end the request.
    ReplyGuard g(nam.get(plainGet(srv.url())), 400, 1 << 20);
    QSignalSpy spy(&g, &ReplyGuard::finished);
    QVERIFY(spy.wait(5000));
    QVERIFY(g.timedOut());
    QVERIFY(!g.succeeded());
    QCOMPARE(g.failureText(), QStringLiteral("Zeitüberschreitung nach 400 Millisekunden"));
    // The socket keeps trickling after the timeout; this pause gives any late second finished
    // signal a chance to appear.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
}

void TestHttpGuard::finishedOnceAfterAbort() {
    RawServer srv;
    // The head is read but nothing is written, so the reply stays pending until abort().
    srv.script = [](QTcpSocket*) {}; // never answers
    ReplyGuard g(nam.get(plainGet(srv.url())), 300, 1 << 20);
    QSignalSpy spy(&g, &ReplyGuard::finished);
    // Gives the client time to connect and send its request before the abort.
    QTest::qWait(50);
    g.abort();
    // Checked without waiting, so abort() must emit finished synchronously.
    QCOMPARE(spy.count(), 1);
    QVERIFY(g.isFinished());
    QVERIFY(!g.succeeded());
    QCOMPARE(g.failureText(), QStringLiteral("Anfrage abgebrochen"));
    // A second abort on a finished guard must not emit again.
    g.abort();
    // 50 + 500 ms passes the 300 ms deadline counted from construction. The deadline timer must
    // not fire or mark a timeout after an abort.
    QTest::qWait(500); // past the deadline
    QCOMPARE(spy.count(), 1);
    QVERIFY(!g.timedOut());
}

void TestHttpGuard::capOnDecodedBytes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("deflate");
    QTest::addColumn<bool>("tooLarge");
    // The guard in capOnDecodedBytes has a cap of 4096 bytes: exactly 4096 passes, and 4097 is one
    // byte over.
    QTest::newRow("at the cap") << 4096 << false << false;
    QTest::newRow("over the cap") << 4097 << false << true;
    QTest::newRow("compressed, decoded at the cap") << 4096 << true << false;
    // Few bytes on the wire, many after decoding: the decoded size counts.
    QTest::newRow("compressed, decoded over the cap") << 200000 << true << true;
}

void TestHttpGuard::capOnDecodedBytes() {
    QFETCH(int, size);
    QFETCH(bool, deflate);
    QFETCH(bool, tooLarge);
    const QByteArray plain(size, 'a');
    // qCompress puts a 4-byte length before a zlib stream. The rest is the zlib format that HTTP's
    // deflate coding carries.
    const QByteArray wire =
        deflate ? qCompress(plain).mid(4) : plain; // zlib stream without Qt's length prefix
    RawServer srv;
    // Capturing by reference works because spy.wait keeps this function, and so wire and deflate,
    // alive until finished.
    srv.script = [&](QTcpSocket* s) {
        // Content-Length gives the size on the wire, which is the compressed size when deflate is
        // set.
        s->write(head("application/json", wire.size(), deflate ? "Content-Encoding: deflate\r\n" : ""));
        s->write(wire);
    };
    ReplyGuard g(nam.get(plainGet(srv.url())), 5000, 4096);
    QSignalSpy spy(&g, &ReplyGuard::finished);
    QVERIFY(spy.wait(5000));
    QCOMPARE(g.tooLarge(), tooLarge);
    QCOMPARE(g.succeeded(), !tooLarge);
    if (tooLarge) {
        QCOMPARE(g.failureText(), QStringLiteral("Antwort zu groß (mehr als 4096 Bytes)"));
        // On overflow the guard may keep a prefix, but never more than the cap.
        QVERIFY(g.body().size() <= 4096);
    } else {
        QCOMPARE(g.body(), plain);
    }
}

void TestHttpGuard::charset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bytes");
    // Each row spells the same word. ISO-8859-1 encodes the umlaut as the single byte 0xFC, and
    // UTF-8 as the two bytes C3 BC.
    QTest::newRow("latin1") << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("Sp\xfclung");
    // The charset value is quoted and there is no space after the semicolon; both must still
    // parse.
    QTest::newRow("quoted utf-8") << QByteArray("application/json;charset=\"UTF-8\"")
                                  << QByteArray("Sp\xc3\xbclung");
    // Missing and unrecognised charsets are both expected to decode as UTF-8.
    QTest::newRow("none: utf-8") << QByteArray("application/json") << QByteArray("Sp\xc3\xbclung");
    QTest::newRow("unknown: utf-8") << QByteArray("text/plain; charset=x-unbekannt")
                                    << QByteArray("Sp\xc3\xbclung");
}

void TestHttpGuard::charset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bytes);
    RawServer srv;
    srv.script = [&](QTcpSocket* s) { s->write(head(contentType, bytes.size()) + bytes); };
    ReplyGuard g(nam.get(plainGet(srv.url())), 5000, 1 << 20);
    QSignalSpy spy(&g, &ReplyGuard::finished);
    QVERIFY(spy.wait(5000));
    QVERIFY(g.succeeded());
    QCOMPARE(g.bodyText(), QStringLiteral("Spülung"));
}

void TestHttpGuard::errorStatusNamed() {
    RawServer srv;
    srv.script = [](QTcpSocket* s) {
        // No Content-Type is sent. The failure text is expected to combine the status code and the
        // reason phrase.
        s->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 2\r\n\r\nno");
    };
    ReplyGuard g(nam.get(plainGet(srv.url())), 5000, 1 << 20);
    QSignalSpy spy(&g, &ReplyGuard::finished);
    QVERIFY(spy.wait(5000));
    QVERIFY(!g.succeeded());
    QCOMPARE(g.failureText(), QStringLiteral("HTTP 503 Service Unavailable"));
}

void TestHttpGuard::interimReplies_data() {
    // Informational replies before the real one carry no answer; the one after them counts.
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("failure");
    // A 103 reply is headers only and ends at its blank line, so the next status line follows
    // straight after it.
    const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
    QTest::newRow("103, then a length")
        << hints + head("application/json", 9) + "{\"a\":\"b\"}" << true << "";
    // Hex chunk sizes 4 and 5, one with the extension ";x=y", join into the same 9-byte body as
    // the other rows.
    QTest::newRow("103 twice, then chunked")
        << hints + hints +
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
               "chunked\r\n\r\n4\r\n{\"a\"\r\n5;x=y\r\n:\"b\"}\r\n0\r\n\r\n"
        << true << "";
    // With neither a length nor chunking, the body ends only when the server closes the
    // connection.
    QTest::newRow("103, then till the end")
        << hints + "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"a\":\"b\"}" << true << "";
    QTest::newRow("103, then 404") << hints + "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                                   << false << "HTTP 404 Not Found";
    // 5000 declared bytes exceed the 4096 cap that interimReplies passes to the guard.
    QTest::newRow("103, then over the cap") << hints + head("application/json", 5000) + QByteArray(5000, ' ')
                                            << false << "Antwort zu groß (mehr als 4096 Bytes)";
    // Declares 20 bytes but sends 4 before the close.
    QTest::newRow("103, then cut off")
        << hints + head("application/json", 20) + "{\"a\"" << false << "Verbindung vorzeitig geschlossen";
}

void TestHttpGuard::interimReplies() {
    QFETCH(QByteArray, wire);
    QFETCH(bool, ok);
    QFETCH(QString, failure);
    RawServer srv;
    srv.script = [&](QTcpSocket* s) {
        s->write(wire);
        // Closing after the write gives the read-until-close and cut-off rows their end.
        // disconnectFromHost waits for pending writes before closing.
        s->disconnectFromHost();
    };
    ReplyGuard g(nam.get(plainGet(srv.url())), 5000, 4096);
    QSignalSpy spy(&g, &ReplyGuard::finished);
    QVERIFY(spy.wait(5000));
    QCOMPARE(g.succeeded(), ok);
    if (ok)
        QCOMPARE(g.body(), QByteArray("{\"a\":\"b\"}"));
    else
        QCOMPARE(g.failureText(), failure);
    // The close that follows must not produce a second finished signal.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
}

ZELK_TEST_GUILESS_MAIN(TestHttpGuard)
#include "test_httpguard.moc"
