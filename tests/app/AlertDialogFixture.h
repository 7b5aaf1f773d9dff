#pragma once

#include "AlertDialogPresenter.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

// For tests of alerts shown in the app's own dialog.
class AlertDialogFixture : public ::testing::Test
{
protected:
    static QMessageBox *shown() { return qobject_cast<QMessageBox *>(AlertDialogPresenter::shownAlert()); }
    // Lets a dialog opened or closed meanwhile finish: its events and its deferred deletion.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};
