#pragma once
// Failures of the application: one exception type for the system's own messages.
#include <QString>
#include <stdexcept>

namespace zelk {

class ZelkError : public std::runtime_error {
public:
    explicit ZelkError(const QString& message, const char* where = nullptr)
        : std::runtime_error(message.toStdString()), m_message(message), m_where(where ? where : "") {}
    ZelkError(const QString& message, const QString& where)
        : std::runtime_error(message.toStdString()), m_message(message), m_where(where) {}
    const QString& message() const noexcept { return m_message; }
    // Function that raised the failure; empty when unknown.
    const QString& where() const noexcept { return m_where; }

private:
    QString m_message;
    QString m_where;
};

// The same failure with one more line under its message, e.g. what to do next; the place stays.
inline ZelkError withLine(const ZelkError& e, const QString& line) {
    return ZelkError(e.message() + QLatin1Char('\n') + line, e.where());
}

// The text of any failure, as the user sees it.
inline QString errorText(const std::exception& e) {
    if (auto* z = dynamic_cast<const ZelkError*>(&e)) return z->message();
    return QString::fromUtf8(e.what());
}

} // namespace zelk

// Throws a ZelkError that remembers the function it was raised in.
#define ZELK_FAIL(msg) throw ::zelk::ZelkError((msg), __func__)
