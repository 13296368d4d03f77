#pragma once
// What reading or saving one of the program's own files (settings, plant list, archive settings)
// came to: done, or the German reason why not. Files the user names (import, session, export)
// throw ZelkError instead, since a failure there ends what the user asked for.
#include "core/errors.h"

#include <QString>
#include <exception>
#include <utility>

namespace zelk {

// FileResult<> for a save; FileResult<T> for a read, whose value is there even when it failed:
// what the reader could make of the file (the defaults, or nothing), never half of it.
template <typename T = void> class [[nodiscard]] FileResult {
public:
    explicit FileResult(T value, QString problem = {})
        : m_value(std::move(value)), m_problem(std::move(problem)) {}

    bool ok() const { return m_problem.isEmpty(); }
    // The German text for the status line or a message; empty when ok.
    const QString& problem() const { return m_problem; }
    const T& value() const& { return m_value; }
    T value() && { return std::move(m_value); }

private:
    T m_value;
    QString m_problem;
};

template <> class [[nodiscard]] FileResult<void> {
public:
    FileResult() = default;
    static FileResult failed(QString reason) {
        FileResult r;
        r.m_problem = std::move(reason);
        return r;
    }

    bool ok() const { return m_problem.isEmpty(); }
    const QString& problem() const { return m_problem; }

private:
    QString m_problem;
};

// Runs a save that gives the checked writer's reason (empty when done) and may throw; any failure
// becomes the result's reason, so a setting that was not remembered never ends the work.
template <typename Save> FileResult<> saveResult(Save&& save) {
    try {
        QString reason = std::forward<Save>(save)();
        return reason.isEmpty() ? FileResult<>() : FileResult<>::failed(std::move(reason));
    } catch (const std::exception& e) {
        return FileResult<>::failed(errorText(e));
    }
}

} // namespace zelk
