#pragma once
// Starting the window's application object. Without a usable display Qt ends the process
// with its own English message and abort(); here that start fails through the failure trap.
#include <QApplication>
#include <memory>

namespace zelk {

// The QApplication, or never returns: a report on standard error, fehler.log, exit code 1.
std::unique_ptr<QApplication> startWindowApplication(int& argc, char** argv);

// First line of that report, from the platform variables as the start saw them.
QString noDisplayText(const QString& platform, const QString& display, const QString& waylandDisplay);

} // namespace zelk
