#include "archive/serverwatch.h"

#include <algorithm>
#include <chrono>

#ifndef _WIN32
#include <dlfcn.h>
#include <sys/socket.h>
#endif

namespace zelk {

namespace {

qint64 nowMs() {
    // Never 0: that marks "no operation running".
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           1;
}

} // namespace

ServerWatch::ServerWatch(int limitMs) : m_limitMs(std::max(1, limitMs)) {
    m_thread = std::thread([this] { watch(); });
}

ServerWatch::~ServerWatch() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_end = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ServerWatch::begin(int socket) {
    if (m_depth++ == 0) m_since.store(nowMs(), std::memory_order_release);
    // A nested operation may know the socket an outer one (the opening) did not yet.
    if (socket < 0) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_socket = socket;
}

void ServerWatch::end() {
    if (m_depth == 0 || --m_depth > 0) return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_socket = -1;
    }
    m_since.store(0, std::memory_order_release);
}

void ServerWatch::progress() {
    if (m_depth > 0) m_since.store(nowMs(), std::memory_order_release);
}

void ServerWatch::watch() {
    // A tenth of the limit, at most a quarter second: the wait ends close to its limit.
    const auto tick = std::chrono::milliseconds(std::clamp(m_limitMs / 10, 10, 250));
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, tick, [this] { return m_end; })) {
        const qint64 since = m_since.load(std::memory_order_acquire);
        if (since == 0 || nowMs() - since < m_limitMs) continue;
        if (m_socket < 0) continue;
#ifndef _WIN32
        // Shut down, not closed: the descriptor stays libpq's until it closes the connection, so
        // no other file can take its number meanwhile (the operation ends, and forgets it, only
        // once this lock is free).
        ::shutdown(m_socket, SHUT_RDWR);
#endif
        m_fired.store(true, std::memory_order_release);
        return;
    }
}

int postgresSocket(void* connection) {
#ifdef _WIN32
    Q_UNUSED(connection);
    return -1;
#else
    // libpq is loaded with Qt's PostgreSQL driver; the program itself does not need it otherwise.
    void* libpq = ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
    if (!libpq || !connection) return -1;
    using SocketOf = int (*)(const void*);
    const auto socketOf = reinterpret_cast<SocketOf>(::dlsym(libpq, "PQsocket"));
    const int fd = socketOf ? socketOf(connection) : -1;
    ::dlclose(libpq);
    return fd;
#endif
}

} // namespace zelk
