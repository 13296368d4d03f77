// The one reading of an address: what it keeps, what it refuses and why.
#include "core/hostaddress.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;

// Table-driven cases: each _data slot lists typed input with the expected host or refusal reason,
// and the slot of the same name runs parseHostAddress on every row.
class TestHostAddress : public QObject {
    Q_OBJECT

private slots:
    // Surrounding blanks, a scheme in any case and a path or query after the host are dropped. A
    // port stays part of the host with its leading zeros removed, so "host:0080" becomes
    // "host:80". An IPv6 address keeps its brackets.
    void accepted_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4") << "192.168.178.50"
                              << "192.168.178.50";
        QTest::newRow("scheme, path, blanks around") << "  HTTPS://192.168.178.50/index.html \t"
                                                     << "192.168.178.50";
        QTest::newRow("port") << "127.0.0.2:8080/x?y=1"
                              << "127.0.0.2:8080";
        QTest::newRow("name") << "zelk-keller.local"
                              << "zelk-keller.local";
        QTest::newRow("name with umlaut") << "anlage-süd"
                                          << "anlage-süd";
        QTest::newRow("IPv6") << "[fd00::5]:8080"
                              << "[fd00::5]:8080";
        QTest::newRow("port without zeros") << "host:0080"
                                            << "host:80";
    }
    // The error text is used as the failure message, so a wrongly refused row shows the reason it
    // got.
    void accepted() {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        const HostAddress a = parseHostAddress(typed);
        QVERIFY2(a.ok(), qPrintable(a.error));
        QCOMPARE(a.host, host);
    }

    // Each reason must appear inside the error text. Invisible and control characters are named by
    // their code point, such as U+200B, rather than quoted as they are.
    void refused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("user info shows one host, asks another") << "127.0.0.3:8080@127.0.0.2:8080"
                                                                << "Benutzerangaben („@“) sind nicht erlaubt";
        QTest::newRow("password") << "benutzer:geheim@host"
                                  << "Benutzerangaben („@“) sind nicht erlaubt";
        QTest::newRow("query") << "127.0.0.2:8080?off=1"
                               << "eine Abfrage („?“) ist nicht erlaubt";
        QTest::newRow("fragment") << "host#x"
                                  << "ein Anker („#“) ist nicht erlaubt";
        QTest::newRow("blank") << "zelk control"
                               << "sie enthält ein Leerzeichen";
        QTest::newRow("blank in the path") << "host/a b"
                                           << "sie enthält ein Leerzeichen";
        QTest::newRow("zero-width space")
            << QString("127.0.0.1\u200B") << "sie enthält das unsichtbare oder Steuerzeichen U+200B";
        QTest::newRow("right-to-left override")
            << QString("\u202E1.0.0.721") << "sie enthält das unsichtbare oder Steuerzeichen U+202E";
        QTest::newRow("control character")
            << QString("host\x01") << "sie enthält das unsichtbare oder Steuerzeichen U+0001";
        QTest::newRow("no-break space")
            << QString("host\u00A0x") << "sie enthält das unsichtbare oder Steuerzeichen U+00A0";
        QTest::newRow("port 0") << "host:0"
                                << "der Port muss eine Zahl von 1 bis 65535 sein";
        QTest::newRow("port too large") << "host:65536"
                                        << "der Port muss eine Zahl von 1 bis 65535 sein";
        // With no "//" after it, "http:" is read as a host and a port, so "x" fails as a port
        // number.
        QTest::newRow("port no number") << "http:x"
                                        << "der Port muss eine Zahl von 1 bis 65535 sein";
        QTest::newRow("empty port") << "host:"
                                    << "der Port fehlt nach „:“";
        QTest::newRow("bare IPv6") << "fd00::5"
                                   << "eine IPv6-Adresse gehört in eckige Klammern";
        // A zone after % is not accepted inside the brackets.
        QTest::newRow("IPv6 with a zone") << "[fe80::1%eth0]"
                                          << "die IPv6-Adresse in eckigen Klammern ist ungültig";
        QTest::newRow("text after the bracket") << "[::1]x"
                                                << "nach „]“ darf nur „:Port“ folgen";
        QTest::newRow("other characters") << "host;standort"
                                          << "„host;standort“ ist kein Rechnername und keine IP-Adresse";
    }
    // A refusal leaves host empty. Every reason is followed by the same hint about what is
    // allowed, so both the reason and the hint are checked.
    void refused() {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        const HostAddress a = parseHostAddress(typed);
        QVERIFY(!a.ok());
        QVERIFY(a.host.isEmpty());
        QVERIFY2(a.error.contains(reason), qPrintable(a.error));
        QVERIFY2(a.error.contains("Erlaubt sind ein Name oder eine IP-Adresse"), qPrintable(a.error));
    }

    // Input that is empty once blanks, scheme and path are stripped gets a request for an address
    // instead of a refusal reason.
    void emptyAsksForAnAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("scheme only") << " http:// ";
        QTest::newRow("path only") << "/zelkid";
    }
    void emptyAsksForAnAddress() {
        QFETCH(QString, typed);
        QCOMPARE(parseHostAddress(typed).error,
                 QStringLiteral("Bitte IP-Adresse oder Name der Zelk-Control eingeben."));
    }

    // A huge text is quoted short, and what hides itself is shown isolated, never acted on.
    void messageQuotesShort() {
        // Ten million characters follow the @. The refusal must quote them cut short, marked with
        // the ellipsis U+2026, and keep the whole message under 400 characters.
        const QString typed = QString("a@") + QString(10 * 1024 * 1024, QLatin1Char('b'));
        const HostAddress a = parseHostAddress(typed);
        QVERIFY(!a.ok());
        // Only the first 400 characters are printed on failure, so a long message cannot flood the
        // test log.
        QVERIFY2(a.error.size() < 400, qPrintable(a.error.left(400)));
        QVERIFY(a.error.contains(QChar(0x2026)));
    }
};

ZELK_TEST_APPLESS_MAIN(TestHostAddress)
#include "test_hostaddress.moc"
