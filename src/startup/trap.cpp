#include "startup/trap.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/filewrite.h"
#include "core/folders.h"
#include "platform/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <typeinfo>

namespace zelk {
namespace {

std::function<void(const QString&)>& trapUi() {
    static std::function<void(const QString&)> f;
    return f;
}
// Per thread: the loads of many controllers run their steps on worker threads at once.
thread_local const char* g_stage = nullptr;
thread_local const char* g_failStage = nullptr; // the innermost step that a failure left
bool g_textMode = false;

QString demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && d ? d.get() : name);
}

QString stageLine() {
    const char* s = g_failStage ? g_failStage : g_stage;
    return s ? QStringLiteral("Schritt: %1\n").arg(QString::fromUtf8(s)) : QString();
}

} // namespace

void setTrapUi(std::function<void(const QString&)> show) {
    trapUi() = std::move(show);
}
void setTrapTextMode(bool textMode) {
    g_textMode = textMode;
}

TrapStage::TrapStage(const char* stage) : m_prev(g_stage), m_uncaught(std::uncaught_exceptions()) {
    g_stage = stage;
}
TrapStage::~TrapStage() {
    if (std::uncaught_exceptions() > m_uncaught && !g_failStage) g_failStage = g_stage;
    g_stage = m_prev;
}

QString formatReport(const std::exception& e) {
    QString where;
    QString kind;
    if (auto* z = dynamic_cast<const ZelkError*>(&e)) {
        where = z->where().isEmpty() ? QStringLiteral("unbekannt") : z->where();
        kind = QStringLiteral("Zelk-Statistik-Fehler (zelk::ZelkError)");
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        where = QStringLiteral("unbekannt");
        kind = QStringLiteral("Speichermangel (std::bad_alloc)");
    } else {
        where = QStringLiteral("unbekannt");
        kind = QStringLiteral("Systemfehler (%1)").arg(demangle(typeid(e).name()));
    }
    QString msg = errorText(e);
    if (!msg.endsWith(QLatin1Char('\n'))) msg += QLatin1Char('\n');
    return msg + QStringLiteral("Ort: %1\n").arg(where) + stageLine() + QStringLiteral("Art: %1\n").arg(kind);
}

QString formatReportUnknown() {
    return QStringLiteral("Unbekannter Fehler.\nOrt: unbekannt\n") + stageLine() +
           QStringLiteral("Art: unbekannte Ausnahme\n");
}

QString fehlerLogPath() {
    return QDir::toNativeSeparators(QString::fromStdString(platform::workDirPath()) +
                                    QStringLiteral("/fehler.log"));
}

QString keptReportPath() {
#ifdef _WIN32
    // Windows empties the temporary folder now and then; the local application data stay.
    return QDir::toNativeSeparators(localDataFolder() + QStringLiteral("/fehler.log"));
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is invalid and ignored, as the base directory rules say.
    if (!state.startsWith(QLatin1Char('/'))) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(QLatin1Char('/'))) return QString();
        state = home + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/Zelk-Statistik/fehler.log");
#endif
}

int reportFailure(const QString& message, const QString& report) {
    QString shownLog;
    try {
        QString body = report;
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        const QByteArray bytes = body.toUtf8();
        std::string err;
        // Opened inside the checked folder, never through a link or a swapped folder name.
        if (const int fd = platform::openWorkFile("fehler.log", err); fd >= 0) {
            QFile f;
            if (f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                f.write("\xEF\xBB\xBF") == 3 && f.write(bytes) == bytes.size() && f.write("\r\n") == 2 &&
                f.flush())
                shownLog = fehlerLogPath();
        }
        // The temporary folder is emptied at logout; the copy in the home folder stays.
        // Only for this user, as the runtime copy: the report may name hosts, paths and texts.
        const QString kept = keptReportPath();
        const mode_t oldMask = ::umask(077);
        const bool keptWritten =
            !kept.isEmpty() && makeFolder(QFileInfo(kept).path(), true).isEmpty() &&
            replaceFile(kept, {QByteArrayView("\xEF\xBB\xBF", 3), bytes, QByteArrayView("\r\n", 2)})
                .isEmpty();
        ::umask(oldMask);
        if (keptWritten && shownLog.isEmpty()) shownLog = kept;
    } catch (...) {
        // A report that cannot be written must not hide the failure itself.
    }
    // People get the message and where the details are; without any file, the details themselves.
    QString text = shownLog.isEmpty() ? report : message;
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    if (!shownLog.isEmpty()) text += QStringLiteral("Einzelheiten: %1\n").arg(shownLog);
    if (g_textMode || !trapUi()) {
        printLines(stderr, text); // fehler.log above keeps the text as it came
    } else {
        try {
            trapUi()(QStringLiteral("Zelk-Statistik Fehler:\n\n") + text);
        } catch (...) {
        }
    }
    return 1;
}

int runTrapped(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        return reportFailure(errorText(e), formatReport(e));
    } catch (...) {
        return reportFailure(QStringLiteral("Unbekannter Fehler."), formatReportUnknown());
    }
}

} // namespace zelk
