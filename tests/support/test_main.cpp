// Main of the Qt test programs: an application object for the event loop
// (and for painting in interface tests), then every test.
#include <gtest/gtest.h>
#include <sodium.h>

#ifdef ZENFA_TEST_CORE_APP
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (sodium_init() < 0) return 1;
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
