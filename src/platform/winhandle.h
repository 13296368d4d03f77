#pragma once
// An owned Win32 handle, closed when it goes. Header only: the application's writer and the
// launcher both use it.
#ifdef _WIN32
#include <windows.h>

namespace zelk::platform {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    // Some calls fail with INVALID_HANDLE_VALUE, others with a null handle.
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(m_h);
        m_h = h;
    }
    // Closes and reports whether the system took the close.
    bool close() {
        const BOOL ok = CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

} // namespace zelk::platform
#endif
