#pragma once
// The main function of every test program, in place of Qt Test's own: each keeps its kind of
// application object and Qt Test's attributes. On Windows the program ends itself once the test
// and application objects are gone and the log is written, since the MinGW runtime's clean-up at
// exit can wait for good; elsewhere it is Qt Test's main as it is.
#include <QTest>

namespace zelk::test {
// Writes out stdout and stderr; on Windows then ends the process with code.
int endTestProcess(int code);
} // namespace zelk::test

#ifdef _WIN32
#define ZELK_TEST_MAIN_WRAPPER(TestObject, ...)                                                              \
    int main(int argc, char* argv[]) {                                                                       \
        int zelkTestResult = 0;                                                                              \
        {                                                                                                    \
            QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                               \
            __VA_ARGS__                                                                                      \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            zelkTestResult = QTest::qExec(&tc, argc, argv);                                                  \
        }                                                                                                    \
        return zelk::test::endTestProcess(zelkTestResult);                                                   \
    }
#define ZELK_TEST_MAIN(TestObject) ZELK_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define ZELK_TEST_GUILESS_MAIN(TestObject)                                                                   \
    ZELK_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define ZELK_TEST_APPLESS_MAIN(TestObject) ZELK_TEST_MAIN_WRAPPER(TestObject)
#else
#define ZELK_TEST_MAIN(TestObject) QTEST_MAIN(TestObject)
#define ZELK_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(TestObject)
#define ZELK_TEST_APPLESS_MAIN(TestObject) QTEST_APPLESS_MAIN(TestObject)
#endif
