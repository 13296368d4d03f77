/*
 * Starts the QApplication under a temporary message handler that holds Qt's messages back. If the
 * platform start fails fatally, the held messages and the fatal one are joined behind the German
 * text from noDisplayText and passed to the failure trap, and the process exits. Otherwise the
 * held messages are replayed to the handler that was installed before. g_held points at a live
 * list only while the application object is being constructed.
 */
#include "ui/guistart.h"

#include "core/errors.h"
#include "startup/trap.h"

#include <QStringList>
#include <cstdlib>

namespace zelk {
namespace {

// Qt's messages while the platform starts: held back, then passed on, or quoted in the report.
struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<Held>* g_held = nullptr;
QtMessageHandler g_previous = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    // Non-fatal messages are only collected, with the category copied so it survives after this
    // call returns.
    if (type != QtFatalMsg) {
        g_held->append({type, QByteArray(ctx.category ? ctx.category : "default"), msg});
        return;
    }
    // Qt calls abort() when this returns; the trap ends the process first.
    QStringList qt;
    for (const Held& h : *g_held)
        qt << h.text.trimmed();
    qt << msg.trimmed();
    QString text = noDisplayText(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                                 qEnvironmentVariable("WAYLAND_DISPLAY"));
    text +=
        QStringLiteral("\nDer Textmodus braucht keine Anzeige: zelk-statistik -Konsole …\nMeldung von Qt: ") +
        qt.join(QLatin1Char(' ')).simplified();
    TrapStage stage("Fenster öffnen");
    const ZelkError failure(text, "QApplication");
    reportFailure(failure.message(), formatReport(failure));
    // _Exit ends the process at once, without atexit handlers or static destructors, so Qt's
    // abort() is never reached.
    std::_Exit(1);
}

} // namespace

QString noDisplayText(const QString& platform, const QString& display, const QString& waylandDisplay) {
    const QString head = QStringLiteral("Das Fenster kann nicht geöffnet werden: ");
    // Each entry of a fallback list "a;b" may carry options after ':'.
    bool needsDisplay = true;
    // For example, "offscreen;xcb" clears needsDisplay because of offscreen; an empty platform
    // leaves it true, so a missing display is reported.
    for (const QString& entry : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland"))) needsDisplay = false;
    }
    if (needsDisplay && display.isEmpty() && waylandDisplay.isEmpty())
        return head +
               QStringLiteral("keine Anzeige vorhanden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt).");
    if (!platform.trimmed().isEmpty())
        return head + QStringLiteral("die Qt-Plattform „%1“ (QT_QPA_PLATFORM) lässt sich nicht starten.")
                          .arg(platform);
    return head + QStringLiteral("die Anzeige „%1“ ist nicht erreichbar.")
                      .arg(display.isEmpty() ? waylandDisplay : display);
}

std::unique_ptr<QApplication> startWindowApplication(int& argc, char** argv) {
    QList<Held> held;
    g_held = &held;
    g_previous = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previous);
    g_held = nullptr;
    // The replay uses a context that carries only the category, and goes to the previous handler,
    // or to Qt's default output when there was none.
    for (const Held& h : held) {
        const QMessageLogContext ctx(nullptr, 0, nullptr, h.category.constData());
        if (g_previous)
            g_previous(h.type, ctx, h.text);
        else
            qt_message_output(h.type, ctx, h.text);
    }
    return app;
}

} // namespace zelk
