#pragma once

// Helpers for widget tests of several screens (header-only: include it only where the test
// links the platform widgets).
#include "Alert.h"
#include "EventWait.h"
#include "AppPaths.h"
#include "LogCapture.h"
#include "MailComposer.h"
#include "VisibleTexts.h"
#include "WheelPicker.h"

#include <QColor>
#include <QImage>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include <optional>

// Records every alert and answers it with its first button.
struct AlertRecorder
{
    AlertRecorder()
    {
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            requests << r;
            return 0;
        });
    }
    ~AlertRecorder() { Alert::setAnswerer({}); }
    QStringList messages() const
    {
        QStringList m;
        for (const auto &r : requests)
            m << r.message;
        return m;
    }
    QList<Alert::Request> requests;
};

// Turns a wheel one row at a time, as a user clicking the neighbouring row would.
inline void turnTo(WheelPicker *picker, int component, int row)
{
    for (int guard = 0; guard < 80 && picker->selectedRowInComponent(component) != row; ++guard) {
        const int now = picker->selectedRowInComponent(component);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rowCentre(component, row > now ? now + 1 : now - 1));
    }
}

// For a look by eye: with ZOVA_TEST_SHOTS naming a folder, keeps the picture there as
// <name>.png (a name may hold subfolders). Returns whether one was kept.
inline bool keepPicture(const QImage &picture, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZOVA_TEST_SHOTS");
    if (folder.isEmpty() || picture.isNull())
        return false;
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    return picture.save(file);
}

// The same for a picture of the widget (grabbed only when one is kept).
inline bool keepShot(QWidget *widget, const QString &name)
{
    return widget && !qEnvironmentVariableIsEmpty("ZOVA_TEST_SHOTS") && keepPicture(widget->grab().toImage(), name);
}

// Contrast ratio of two colours as accessibility guidelines count it (1 to 21; 4.5 is the
// least for body text).
inline double contrastRatio(const QColor &a, const QColor &b)
{
    return VisibleTexts::contrast(a, b);
}

// The strongest contrast any pixel of `area` has against `background`: for text drawn
// there, the contrast of its glyphs' cores.
inline double strongestContrast(const QImage &image, const QRect &area, const QColor &background)
{
    double best = 1.0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
    return best;
}

// What a person sees and the console shows when a composer's mail is saved to the Outbox.
struct SavedMailSeen
{
    QString notice;          // what the shown composer says after Send (empty: it was gone)
    bool goneAfterClose = false; // closing the notice closed and deleted the composer
    QStringList logLines;    // "category: text" of our own categories, Send to close
    QStringList warnings;    // our warnings and worse among them
};

// Presses Send in the shown composer where no sendmail is installed, reads the notice once
// every handler has run, then closes it as the person would. `shot` names a picture of the
// notice kept for a look by eye (see keepShot).
inline SavedMailSeen sendToOutboxAndClose(MailComposer *composer, const QString &shot = {})
{
    SavedMailSeen seen;
    LogCapture log;
    QTemporaryDir noSendmail;
    MailComposer::setSendmailSearchPath({noSendmail.path()});
    QPointer<MailComposer> shown(composer);
    shown->show();
    shown->send();
    // The message is built and written off the window's thread.
    (void)QTest::qWaitFor([&] { return !shown || !shown->savedPath().isEmpty() || !shown->lastError().isEmpty(); }, kEventWaitMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    MailComposer::setSendmailSearchPath({});
    if (shown && shown->isVisible()) {
        seen.notice = shown->notice();
        if (!shot.isEmpty())
            keepShot(shown, shot);
        shown->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        seen.goneAfterClose = shown.isNull();
    }
    const auto ours = [](const QStringList &lines) { return lines.filter(QRegularExpression(QStringLiteral("^zova\\."))); };
    seen.logLines = ours(log.lines());
    seen.warnings = ours(log.linesOfType(QtWarningMsg) + log.linesOfType(QtCriticalMsg));
    return seen;
}

// Whether the notice's last line names a mail file that is in Documents/Outbox.
inline bool namesAnOutboxMail(const QString &notice)
{
    const QFileInfo mail(QDir::fromNativeSeparators(notice.section(u'\n', -1)));
    return mail.isFile() && mail.suffix() == QLatin1String("eml")
           && mail.absolutePath() == QDir(AppPaths::documents() + QStringLiteral("/Outbox")).absolutePath();
}

// The notice names the saved file, closing it closes the composer, and the console says
// once where the mail went, with no warning and no "error".
inline void expectToldWhereTheMailWasSaved(const SavedMailSeen &seen)
{
    EXPECT_TRUE(namesAnOutboxMail(seen.notice)) << seen.notice.toStdString();
    EXPECT_TRUE(seen.goneAfterClose);
    EXPECT_TRUE(seen.warnings.isEmpty()) << seen.warnings.join(u'\n').toStdString();
    EXPECT_TRUE(seen.logLines.filter(QStringLiteral("error"), Qt::CaseInsensitive).isEmpty())
        << seen.logLines.join(u'\n').toStdString();
    EXPECT_EQ(seen.logLines.filter(QStringLiteral("saved to")).size(), 1) << seen.logLines.join(u'\n').toStdString();
}
