// A program that dies of an uncaught exception with exception reporting switched on, so a
// test can see the exception hit arrive at its collector. $ZOVA_HOME and the settings file
// come from the test.
#include "GAI.h"

#include <QCoreApplication>

#include <stdexcept>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZOVA Meter"));
    if (!GAI::sharedInstance().trackerWithTrackingId(QStringLiteral("UA-73519046-02")))
        return 2;
    if (!GAI::sharedInstance().trackUncaughtExceptions())
        return 3;
    throw std::runtime_error("meter link lost its mind");
}
