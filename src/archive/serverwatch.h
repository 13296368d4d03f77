#pragma once
// A PostgreSQL server whose processes stop (or whose machine freezes with its network still up)
// leaves libpq waiting for good: the server cannot apply statement_timeout, and its kernel still
// acknowledges every packet, so TCP keepalives do not end the wait either. The watch shuts the
// connection's socket down once an archive step has made no progress for its limit; the blocked
// call then returns with an error, and the server rolls back what the connection had begun as
// soon as it runs again.
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zelk {

class ServerWatch {
public:
    // socket: finds the connection's own socket when it is time to cut it (-1: not there yet, the
    // connection is still being made and its own time-out holds); called on the watch's thread.
    // limitMs: how long a step may wait without progress.
    ServerWatch(std::function<int()> socket, int limitMs);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Around one operation of the archive (opening, a merge, a read); nested ones count once.
    // Only the thread that uses the connection calls these.
    void begin();
    void end();
    // A call to the server starts or a row arrives: the wait begins anew.
    void progress();
    // Whether the watch shut the socket down; the connection is of no further use then.
    bool fired() const { return m_fired.load(std::memory_order_acquire); }
    int limitMs() const { return m_limitMs; }

private:
    void watch();

    std::function<int()> m_socket;
    int m_limitMs;
    int m_depth = 0;
    std::atomic<qint64> m_since{0}; // monotonic ms of the last progress; 0: no operation running
    std::atomic<bool> m_fired{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_end = false;
    std::thread m_thread;
};

// The socket of a connection Qt's PostgreSQL driver opened (its handle, a PGconn*), or -1 when it
// cannot be found: no libpq loaded, another driver, another system.
int postgresSocket(void* connection);

} // namespace zelk
