#pragma once
#include <QHostAddress>
#include <QTcpServer>

namespace zelk::test {

// A loopback port that was free a moment ago; 0 when none could be had.
inline quint16 freePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

} // namespace zelk::test
