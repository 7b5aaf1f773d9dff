// Shared main of every test program: a private $ZOVA_HOME per process (ctest runs each
// case in its own process), the offscreen platform, and a Qt application object.
#include "TestHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef ZOVA_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    TestHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApp app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
