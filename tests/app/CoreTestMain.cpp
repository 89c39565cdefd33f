// The core's and main window's tests share one application object, as the program has one.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // listing the tests at build time happens without CTest's environment and without a display
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName("belfrey");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
