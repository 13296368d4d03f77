// Zelk-Statistik: window (default) or text mode (-Konsole).
#include "core/console.h"
#include "net/client.h"
#include "startup/params.h"
#include "startup/trap.h"
#include "textmode/textmode.h"
#include "ui/dialogs.h"
#include "ui/guistart.h"
#include "ui/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#ifdef _WIN32
// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

// The parameters as the user typed them. Windows hands char** over in the ANSI code page, where
// a name like "Zählerraum" may already be lost: the wide command line keeps every character.
zelk::Params readParams(int argc, char** argv) {
#ifdef _WIN32
    int n = 0;
    if (wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n)) {
        QStringList args;
        for (int i = 1; i < n; ++i)
            args << QString::fromWCharArray(w[i]);
        LocalFree(w);
        return zelk::parseParams(args);
    }
#endif
    return zelk::parseParams(argc, argv);
}

// The end of the process once the application object is gone and its output written. On Windows
// the process is ended here: the MinGW runtime's own clean-up as its DLLs unload can wait for
// good on a lock of a thread that has already ended, and a scheduled check must end.
int endProcess(int code) {
    std::fflush(nullptr);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), UINT(code));
#endif
    return code;
}

} // namespace

int main(int argc, char** argv) {
    zelk::Params params;
    try {
        params = readParams(argc, argv);
    } catch (const zelk::ParamError& e) {
        zelk::printLines(stderr, zelk::malformedCallText(e));
        return 2;
    }
    if (params.help) {
        zelk::printLines(stdout, zelk::helpText());
        return 0;
    }

    // The mode decides which application object exists: text mode never touches a display.
    std::unique_ptr<QCoreApplication> app;
    // Many controllers with an output folder get the collective report.
    const bool collective = params.manyControllers() && !params.Ausgabe.isEmpty();
    if (params.Konsole && (params.Bilder || !params.Bericht.isEmpty() || collective)) {
        // Images and the reports are drawn with Qt Gui into memory; the offscreen platform needs no
        // display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else if (params.Konsole) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = zelk::startWindowApplication(argc, argv);
        zelk::setTrapUi(zelk::showFailureBox);
    }
    zelk::setTrapTextMode(params.Konsole);
    QCoreApplication::setApplicationName(QStringLiteral("Zelk-Statistik"));

    const int code = zelk::runTrapped([&]() -> int {
        zelk::TrapStage stage("Start");
        if (params.Konsole) return zelk::runTextMode(params);
        // The client lives inside the application object's lifetime, as Qt objects must.
        zelk::ControllerClient http;
        return zelk::runWindow(params, http);
    });
    app.reset();
    return endProcess(code);
}
