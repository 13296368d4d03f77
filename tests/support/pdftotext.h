#pragma once
#include <QtTest>

// Tests read PDFs back with poppler's pdftotext, a Linux program that a Windows build of the
// test cannot start: there they skip from this point on, after every check that needs no PDF text.
#ifdef _WIN32
#define ZELK_NEEDS_PDFTOTEXT() QSKIP("braucht pdftotext (poppler-utils), ein Linux-Programm")
#else
#define ZELK_NEEDS_PDFTOTEXT() static_cast<void>(0)
#endif
