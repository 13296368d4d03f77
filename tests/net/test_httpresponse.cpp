// The reader of raw HTTP/1.1 responses: rows of bytes as a connection delivers them, read whole
// and a byte at a time, give the same status, headers, body and end.
#include "net/httpresponse.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;
using Step = HttpResponseReader::Step;

// Custom types need a metatype to serve as QTest data columns and go through QFETCH and QCOMPARE.
Q_DECLARE_METATYPE(HttpResponseReader::Step)

class TestHttpResponse : public QObject {
    Q_OBJECT
private slots:
    // Rows where no status line was parsed expect status 0, an empty reason and an empty content
    // type. Every row expects the same result whether the bytes are fed at once or one at a time.
    void read_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxBody");
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("completeAtClose");

        // With a cap of 64, the overflow rows use 65: Content-Length 65, chunk size 0x41, and 65
        // bytes read until close.
        const qint64 cap = 64;
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json; "
                                              "charset=utf-8\r\nContent-Length: 2\r\n\r\n{}")
                                << cap << Step::Done << 200 << "OK"
                                << QByteArray("application/json; charset=utf-8") << QByteArray("{}") << false;
        // The 103 reply is skipped entirely, so the content type comes from the final reply, which
        // has none.
        QTest::newRow("early hints passed over")
            << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: "
                          "3\r\n\r\nabc")
            << cap << Step::Done << 200 << "OK" << QByteArray() << QByteArray("abc") << false;
        // Two interim replies in a row are skipped, and a final status line in HTTP/1.0 is
        // accepted.
        QTest::newRow("two informational replies")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.0 404 Not "
                          "Found\r\nContent-Length: 0\r\n\r\n")
            << cap << Step::Done << 404 << "Not Found" << QByteArray() << QByteArray() << false;
        // The transfer coding is written as "Chunked" to show case does not matter. Hex A is 10
        // bytes, so 3 + 10 give the 13-byte body. The trailer after the zero chunk is consumed,
        // and the step is Done.
        QTest::newRow("chunks with extension")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n"
                   "0\r\nTrailer: t\r\n\r\n")
            << cap << Step::Done << 200 << "OK" << QByteArray() << QByteArray("abc0123456789") << false;
        // No length and no chunking, so the reader stays at More and only completeAtClose says
        // that a close ends the body. A reason phrase may contain spaces.
        QTest::newRow("until close") << QByteArray("HTTP/1.1 200 Fine here\r\n\r\npartial") << cap
                                     << Step::More << 200 << "Fine here" << QByteArray()
                                     << QByteArray("partial") << true;
        QTest::newRow("length not yet reached")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << cap << Step::More << 200
            << "OK" << QByteArray() << QByteArray("abc") << false;
        // A 204 reply has no body whatever its Content-Length says, so the reader is Done right
        // after the head.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n")
                                    << cap << Step::Done << 204 << "No Content" << QByteArray()
                                    << QByteArray() << false;
        QTest::newRow("head incomplete") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << cap << Step::More
                                         << 0 << "" << QByteArray() << QByteArray() << false;
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << cap << Step::Bad << 0 << ""
                                  << QByteArray() << QByteArray() << false;
        // 101 is expected to be Bad, unlike the other 1xx replies, which are skipped.
        QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << cap
                                             << Step::Bad << 0 << "" << QByteArray() << QByteArray() << false;
        QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << cap << Step::Bad << 0
                                             << "" << QByteArray() << QByteArray() << false;
        // The status line was already parsed when the length turned out bad, so status and reason
        // stay set.
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << cap
                                         << Step::Bad << 200 << "OK" << QByteArray() << QByteArray() << false;
        QTest::newRow("chunk size not hex")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << cap << Step::Bad
            << 200 << "OK" << QByteArray() << QByteArray() << false;
        // "XY" stands where CRLF must follow the 2-byte chunk. The "ab" already taken stays in the
        // body.
        QTest::newRow("chunk without its line end")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY") << cap
            << Step::Bad << 200 << "OK" << QByteArray() << QByteArray("ab") << false;
        // An unterminated head of 70 KiB must give Bad rather than waiting forever at More.
        QTest::newRow("endless head") << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(70 * 1024, 'a')
                                      << cap << Step::Bad << 0 << "" << QByteArray() << QByteArray() << false;
        // The declared length alone exceeds the cap, so the reader refuses before any body byte
        // arrives.
        QTest::newRow("length over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n") << cap << Step::TooLarge << 200
            << "OK" << QByteArray() << QByteArray() << false;
        QTest::newRow("chunk over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n") << cap
            << Step::TooLarge << 200 << "OK" << QByteArray() << QByteArray() << false;
        // Read whole, the 65 bytes cross the cap in one feed, and none of them reach the body.
        QTest::newRow("until close over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(65, 'x') << cap << Step::TooLarge << 200
            << "OK" << QByteArray() << QByteArray() << true;
    }

    void read() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxBody);
        QFETCH(Step, step);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, completeAtClose);

        QByteArray whole;
        // The reader appends body bytes to the array it is given, which is why whole is compared
        // after feed().
        HttpResponseReader all(whole, maxBody);
        QCOMPARE(all.feed(bytes), step);
        QCOMPARE(all.status(), status);
        QCOMPARE(all.reason(), reason);
        QCOMPARE(all.contentType(), contentType);
        QCOMPARE(whole, body);
        QCOMPARE(all.completeAtClose(), completeAtClose);

        // Byte by byte the reader ends at the same place: a final step stops the feeding.
        QByteArray piecewise;
        HttpResponseReader one(piecewise, maxBody);
        Step last = Step::More;
        // Feeding stops at the first step other than More, so no byte is fed after a final step.
        for (qsizetype i = 0; i < bytes.size() && last == Step::More; ++i)
            last = one.feed(bytes.mid(i, 1));
        QCOMPARE(last, step);
        QCOMPARE(one.status(), status);
        // Past the cap the bytes before it stay; only what was read whole is known to be empty.
        if (step != Step::TooLarge) QCOMPARE(piecewise, body);
    }

    // body holds 2 bytes. Moving 3 with a cap of 5 fills it exactly and returns true, leaving "f".
    // With the body at the cap, asking for 1 more moves nothing, returns false and leaves both
    // arrays as they were.
    void appendCapped_movesOnlyWhatFits() {
        QByteArray body("ab");
        QByteArray from("cdef");
        QVERIFY(appendCapped(body, from, 3, 5));
        QCOMPARE(body, QByteArray("abcde"));
        QCOMPARE(from, QByteArray("f"));
        QVERIFY(!appendCapped(body, from, 1, 5));
        QCOMPARE(body, QByteArray("abcde"));
        QCOMPARE(from, QByteArray("f"));
    }
};

ZELK_TEST_GUILESS_MAIN(TestHttpResponse)
#include "test_httpresponse.moc"
