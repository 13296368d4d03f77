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
#include <mutex>
#include <thread>

namespace zelk {

class ServerWatch {
public:
    // limitMs: how long a step may wait without progress.
    explicit ServerWatch(int limitMs);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Around one operation of the archive (opening, a merge, a read); nested ones count once.
    // Only the thread that uses the connection calls these. socket is the connection's own, looked
    // up by that thread before the operation starts (-1: not there yet, the connection is still
    // being made and its own time-out holds); the watch cuts only that one, and forgets it when
    // the operation ends, before the connection can close it.
    void begin(int socket);
    void end();
    // A call to the server starts or a row arrives: the wait begins anew.
    void progress();
    // Whether the watch shut the socket down; the connection is of no further use then.
    bool fired() const { return m_fired.load(std::memory_order_acquire); }
    int limitMs() const { return m_limitMs; }

private:
    void watch();

    int m_limitMs;
    int m_depth = 0;
    std::atomic<qint64> m_since{0}; // monotonic ms of the last progress; 0: no operation running
    std::atomic<bool> m_fired{false};
    std::mutex m_mutex; // guards m_socket and m_end; held while the socket is cut
    std::condition_variable m_wake;
    int m_socket = -1;
    bool m_end = false;
    std::thread m_thread;
};

// The socket of a connection Qt's PostgreSQL driver opened (its handle, a PGconn*), or -1 when it
// cannot be found: no libpq loaded, another driver, another system.
int postgresSocket(void* connection);

} // namespace zelk
