#pragma once
// A veth pair inside the test's own network namespace: gives a real IPv4 network whose other
// addresses never answer, without any packet leaving the machine. Only used when the test run
// says it is in a private namespace (ZELK_TEST_NETNS=1) and only loopback exists there.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zelk::test {

inline QString runIp(const QStringList& args, int* rc = nullptr) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000)) {
        if (rc) *rc = -1;
        return {};
    }
    if (rc) *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Empty on success, else why the namespace cannot be used.
inline QString privateNamespaceProblem() {
    if (qgetenv("ZELK_TEST_NETNS") != "1")
        return QStringLiteral("ZELK_TEST_NETNS=1 fehlt (kein eigener Netzwerk-Namensraum)");
    int rc = 0;
    const QString links = runIp({QStringLiteral("-o"), QStringLiteral("link")}, &rc);
    if (rc != 0) return QStringLiteral("ip link nicht verfügbar");
    const QStringList lines = links.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != 1 || !lines[0].contains(QLatin1String(": lo:")))
        return QStringLiteral("Namensraum hat mehr als Loopback: nicht der eigene");
    return {};
}

// Adds v0 (10.77.0.1/24) <-> v1; removed again by the destructor.
class VethPair {
public:
    VethPair() {
        int rc = 0;
        runIp({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}, &rc);
        if (rc != 0) return;
        runIp({"addr", "add", "10.77.0.1/24", "dev", "v0"}, &rc);
        if (rc == 0) runIp({"link", "set", "v0", "up"}, &rc);
        if (rc == 0) runIp({"link", "set", "v1", "up"}, &rc);
        ok_ = rc == 0;
    }
    ~VethPair() { runIp({"link", "del", "v0"}); }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

} // namespace zelk::test
