#pragma once
// A simulated controller on a thread of its own: it sends as fast as the socket takes, like a
// device on the network, not only while the caller's event loop lets it.
#include "tools/zelk-sim/simcontroller.h"

#include <QThread>

#include <functional>
#include <memory>

namespace zelk::sim {

class SimThread {
public:
    explicit SimThread(SimOptions opts = {}, const QHostAddress& address = QHostAddress::LocalHost,
                       quint16 port = 0) {
        m_thread.start();
        m_ctx.moveToThread(&m_thread);
        onThread([&] {
            m_sim = std::make_unique<SimController>(opts);
            m_port = m_sim->listen(address, port);
        });
    }
    ~SimThread() {
        onThread([&] { m_sim.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    quint16 port() const { return m_port; }
    QString hostPort() {
        QString hp;
        onThread([&] { hp = m_sim->hostPort(); });
        return hp;
    }
    int openConnections() {
        int n = 0;
        onThread([&] { n = m_sim->openConnections(); });
        return n;
    }
    QStringList requestLog() {
        QStringList log;
        onThread([&] { log = m_sim->requestLog(); });
        return log;
    }
    std::vector<RequestSpan> requestSpans() {
        std::vector<RequestSpan> spans;
        onThread([&] { spans = m_sim->requestSpans(); });
        return spans;
    }

private:
    void onThread(const std::function<void()>& f) {
        QMetaObject::invokeMethod(&m_ctx, f, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_ctx;
    std::unique_ptr<SimController> m_sim;
    quint16 m_port = 0;
};

} // namespace zelk::sim
