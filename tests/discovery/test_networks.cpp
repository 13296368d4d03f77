/*
 * Checks the address helpers of network discovery. getHostList turns an "address/prefix" text into
 * the ascending list of host addresses to probe, or throws a ZelkError with a German message.
 * convertToIpString formats a 32-bit value as dotted text. buildNetworkList filters interface
 * addresses into "ip/prefix" texts and asks a host-name callback only when nothing usable is left.
 * The last case runs getLocalNetworks inside a private network namespace with a veth pair, and is
 * skipped when the system cannot provide one.
 */
#include "core/errors.h"
#include "discovery/networks.h"
#include "support/netns.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;
// Needed so that QList<InterfaceAddress> can be a QTest data column in networkList_data, since
// QTest keeps column values in QVariant.
Q_DECLARE_METATYPE(zelk::InterfaceAddress)

class TestNetworks : public QObject {
    Q_OBJECT
private slots:
    void hostList_data();
    void hostList();
    void hostListErrors_data();
    void hostListErrors();
    void ipString();
    void networkList_data();
    void networkList();
    void hostNameLookupOnlyWhenNeeded();
    void localNetworksInOwnNamespace();
};

// Each row gives the spec, the expected host count, the first and last host, and an address that
// must not be listed; an empty value skips that check. A /24 block has 256 addresses, and leaving
// out base and broadcast gives 254. When the given address is itself a host it is left out too,
// giving 253.
void TestNetworks::hostList_data() {
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("absent");
    QTest::newRow("/24 host") << "192.168.178.23/24" << 253 << "192.168.178.1"
                              << "192.168.178.254"
                              << "192.168.178.23";
    // The spec's address is the block's base, not a host, so nothing more is removed and the count
    // stays 254.
    QTest::newRow("/24 base") << "192.168.178.0/24" << 254 << "192.168.178.1"
                              << "192.168.178.254"
                              << "";
    // The broadcast address is not a host of its own block either, so again 254 hosts remain.
    QTest::newRow("/24 broadcast") << "192.168.178.255/24" << 254 << "192.168.178.1"
                                   << "192.168.178.254"
                                   << "";
    QTest::newRow("/16 narrowed") << "192.168.178.23/16" << 4093 << "192.168.176.1"
                                  << "192.168.191.254"
                                  << "192.168.178.23";
    QTest::newRow("/8 narrowed") << "10.1.2.3/8" << 4093 << "10.1.0.1"
                                 << "10.1.15.254"
                                 << "10.1.2.3";
    QTest::newRow("/30 host") << "192.168.1.10/30" << 1 << "192.168.1.9"
                              << "192.168.1.9"
                              << "192.168.1.10";
    QTest::newRow("/30 base") << "192.168.1.8/30" << 2 << "192.168.1.9"
                              << "192.168.1.10"
                              << "";
    // Whitespace around the whole spec is ignored. Whitespace after the slash, a plus sign and
    // leading zeros in the prefix are accepted. Rows with an empty absent column do not check
    // whether the own address is listed.
    QTest::newRow("spaces around") << "  10.0.0.5/24 \t" << 253 << "10.0.0.1"
                                   << "10.0.0.254"
                                   << "10.0.0.5";
    QTest::newRow("space after slash") << "10.0.0.5/ 24" << 253 << "10.0.0.1"
                                       << "10.0.0.254"
                                       << "";
    QTest::newRow("plus, zeros") << "10.0.0.5/+024 " << 253 << "10.0.0.1"
                                 << "10.0.0.254"
                                 << "";
    // Top of the address range: base + size must not wrap.
    QTest::newRow("top") << "255.255.255.254/24" << 253 << "255.255.255.1"
                         << "255.255.255.253"
                         << "255.255.255.254";
    QTest::newRow("bottom") << "0.0.0.0/30" << 2 << "0.0.0.1"
                            << "0.0.0.2"
                            << "";
}

// Besides the table's values, every listed text must parse back as IPv4 and the values must rise
// strictly. This rules out both disorder and repeats.
void TestNetworks::hostList() {
    QFETCH(QString, spec);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, absent);
    const QStringList hosts = getHostList(spec);
    QCOMPARE(hosts.size(), count);
    QCOMPARE(hosts.first(), first);
    QCOMPARE(hosts.last(), last);
    if (!absent.isEmpty()) QVERIFY(!hosts.contains(absent));
    // Ascending, without repeats.
    quint64 prev = 0;
    for (int i = 0; i < hosts.size(); ++i) {
        quint64 v = 0;
        QVERIFY(parseIpv4(hosts[i], &v));
        if (i > 0) QVERIFY(v > prev);
        prev = v;
    }
}

// There are three messages, one per stage: the spec's overall shape (exactly one slash), then the
// address, then the prefix. "abc/99" fails on the address although 99 is also out of range, which
// shows the address is checked before the prefix.
void TestNetworks::hostListErrors_data() {
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("message");
    const QString net = QStringLiteral("Ungültiges Netz. Beispiel: 192.168.178.23/24");
    const QString ip = QStringLiteral("Ungültige IP-Adresse.");
    const QString pre = QStringLiteral("Ungültige Präfixlänge (8 bis 30).");
    QTest::newRow("no prefix") << "192.168.178.23" << net;
    QTest::newRow("two slashes") << "192.168.178.23/24/1" << net;
    QTest::newRow("empty") << "" << net;
    QTest::newRow("blank") << "   " << net;
    QTest::newRow("part > 255") << "192.168.178.256/24" << ip;
    QTest::newRow("ipv6") << "fe80::1/64" << ip;
    QTest::newRow("address before prefix") << "abc/99" << ip;
    QTest::newRow("three parts") << "192.168.1/24" << ip;
    // The address must be four decimal parts of 0 to 255, with no leading zero, hex form, sign,
    // empty part or surrounding space. A single 32-bit number is refused as well.
    QTest::newRow("leading zero") << "192.168.01.1/24" << ip;
    QTest::newRow("hex") << "0x0a.0.0.1/24" << ip;
    QTest::newRow("one number") << "3232235777/24" << ip;
    QTest::newRow("space before slash") << "192.168.1.1 /24" << ip;
    QTest::newRow("empty part") << "192.168..1/24" << ip;
    QTest::newRow("sign in part") << "+192.168.1.1/24" << ip;
    // The prefix must be a plain decimal integer from 8 to 30. A sign is accepted only as "+"
    // directly before the digits, as the "plus, zeros" row in hostList_data shows.
    QTest::newRow("31") << "192.168.1.1/31" << pre;
    QTest::newRow("7") << "192.168.1.1/7" << pre;
    QTest::newRow("word") << "192.168.1.1/abc" << pre;
    QTest::newRow("empty prefix") << "192.168.1.1/" << pre;
    QTest::newRow("fraction") << "192.168.1.1/24.0" << pre;
    QTest::newRow("negative") << "192.168.1.1/-24" << pre;
    // A prefix too large for any integer type still gives the prefix message.
    QTest::newRow("huge") << "192.168.1.1/99999999999999999999" << pre;
    QTest::newRow("space after sign") << "192.168.1.1/+ 24" << pre;
}

// getHostList must throw a ZelkError; reaching QFAIL means it returned a list instead.
void TestNetworks::hostListErrors() {
    QFETCH(QString, spec);
    QFETCH(QString, message);
    try {
        getHostList(spec);
        QFAIL("no failure");
    } catch (const ZelkError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestNetworks::ipString() {
    QCOMPARE(convertToIpString(0), QStringLiteral("0.0.0.0"));
    // Checks the byte order, highest byte first: 192 × 16777216 + 168 × 65536 + 178 × 256 + 23 =
    // 3232281111.
    QCOMPARE(convertToIpString(3232281111ULL), QStringLiteral("192.168.178.23"));
    QCOMPARE(convertToIpString(4294967295ULL), QStringLiteral("255.255.255.255"));
}

// Each row lists the interface entries (address, prefix), the addresses the host-name lookup would
// return, and the expected "ip/prefix" list.
void TestNetworks::networkList_data() {
    QTest::addColumn<QList<InterfaceAddress>>("entries");
    QTest::addColumn<QStringList>("byName");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("filters") << QList<InterfaceAddress>{{"192.168.178.23", 24},
                                                        {"127.0.0.1", 8},
                                                        {"169.254.10.20", 16},
                                                        {"10.8.0.2", 32}}
                             << QStringList{"10.0.0.9"} << QStringList{"192.168.178.23/24"};
    // Only prefixes from 8 to 30 survive, the same range that getHostList accepts.
    QTest::newRow("prefix bounds") << QList<InterfaceAddress>{{"10.0.0.1", 7},
                                                              {"10.0.0.2", 8},
                                                              {"10.0.0.3", 30},
                                                              {"10.0.0.4", 31}}
                                   << QStringList{} << QStringList{"10.0.0.2/8", "10.0.0.3/30"};
    // An exact repeat of address and prefix is dropped, while the same address with another prefix
    // counts as a new network. The first appearance sets the order.
    QTest::newRow("repeat kept once, order kept")
        << QList<InterfaceAddress>{{"10.0.0.2", 24}, {"192.168.1.5", 24}, {"10.0.0.2", 24}, {"10.0.0.2", 16}}
        << QStringList{} << QStringList{"10.0.0.2/24", "192.168.1.5/24", "10.0.0.2/16"};
    QTest::newRow("host name fallback")
        << QList<InterfaceAddress>{{"127.0.0.1", 8}}
        << QStringList{"127.0.1.1", "169.254.3.3", "192.168.5.7", "10.1.1.1", "192.168.5.7"}
        << QStringList{"192.168.5.7/24", "10.1.1.1/24"};
    QTest::newRow("fixed fallback") << QList<InterfaceAddress>{{"127.0.0.1", 8}, {"169.254.1.1", 16}}
                                    << QStringList{"127.0.1.1"} << QStringList{"192.168.178.1/24"};
    QTest::newRow("nothing at all") << QList<InterfaceAddress>{} << QStringList{}
                                    << QStringList{"192.168.178.1/24"};
}

void TestNetworks::networkList() {
    QFETCH(QList<InterfaceAddress>, entries);
    QFETCH(QStringList, byName);
    QFETCH(QStringList, expected);
    // The lambda stands in for the host-name lookup and returns the row's byName list.
    QCOMPARE(buildNetworkList(entries, [&] { return byName; }), expected);
}

// Counts calls to the lookup. With a usable interface entry the callback must not run at all,
// since the lookup is only the fallback.
void TestNetworks::hostNameLookupOnlyWhenNeeded() {
    int calls = 0;
    buildNetworkList({{"192.168.1.5", 24}}, [&] {
        ++calls;
        return QStringList{};
    });
    QCOMPARE(calls, 0);
}

void TestNetworks::localNetworksInOwnNamespace() {
    // privateNamespaceProblem returns a reason text when no private namespace can be made; an
    // empty text lets the test go on.
    const QString problem = test::privateNamespaceProblem();
    if (!problem.isEmpty()) QSKIP(qPrintable(problem));
    // The veth pair lives until the end of the slot, so getLocalNetworks runs while its address
    // exists.
    test::VethPair veth;
    QVERIFY(veth.ok());
    // Loopback is left out; the veth address comes with its prefix.
    QCOMPARE(getLocalNetworks(), QStringList{QStringLiteral("10.77.0.1/24")});
}

ZELK_TEST_GUILESS_MAIN(TestNetworks)
#include "test_networks.moc"
