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
        thread_.start();
        ctx_.moveToThread(&thread_);
        onThread([&] {
            sim_ = std::make_unique<SimController>(opts);
            port_ = sim_->listen(address, port);
        });
    }
    ~SimThread() {
        onThread([&] { sim_.reset(); });
        thread_.quit();
        thread_.wait();
    }
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    quint16 port() const { return port_; }
    QString hostPort() {
        QString hp;
        onThread([&] { hp = sim_->hostPort(); });
        return hp;
    }
    int openConnections() {
        int n = 0;
        onThread([&] { n = sim_->openConnections(); });
        return n;
    }
    QStringList requestLog() {
        QStringList log;
        onThread([&] { log = sim_->requestLog(); });
        return log;
    }

private:
    void onThread(const std::function<void()>& f) {
        QMetaObject::invokeMethod(&ctx_, f, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject ctx_;
    std::unique_ptr<SimController> sim_;
    quint16 port_ = 0;
};

} // namespace zelk::sim
