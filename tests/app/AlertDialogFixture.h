#pragma once

#include "AlertDialogPresenter.h"
#include "AlertText.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <functional>

// For tests of alerts shown in the app's own dialog.
struct AlertDialogs
{
    static QMessageBox *shown() { return qobject_cast<QMessageBox *>(AlertDialogPresenter::shownAlert()); }
    // Lets a dialog opened or closed meanwhile finish: its events and its deferred deletion.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void closeAlerts()
    {
        while (QMessageBox *box = shown()) {
            box->done(0);
            settle();
        }
    }

    // The window with the shown alert drawn where it stands over it (on the desktop, past the
    // window's sides when it is wider).
    static QImage withAlertOver(QWidget *under)
    {
        QWidget *box = AlertDialogPresenter::shownAlert();
        const QRect boxRect = box ? QRect(under->mapFromGlobal(box->frameGeometry().topLeft()), box->frameGeometry().size())
                                  : QRect();
        const QRect all = under->rect() | boxRect;
        QImage picture(all.size(), QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter p(&picture);
        p.translate(-all.topLeft());
        p.drawPixmap(0, 0, under->grab());
        if (box)
            p.drawPixmap(boxRect.topLeft(), box->grab());
        return picture;
    }

    // Every label of the alert lays its whole text out inside the rectangle it has, and the
    // alert itself is inside the screen.
    static void expectWholeTextInSight(QMessageBox *box)
    {
        const QRect area = box->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(box->frameGeometry())) << box->frameGeometry().width();
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
            const int width = label->contentsRect().width();
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_LE(needed, label->height()) << "text cut at the bottom";
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), width) << "text cut at the side";
            } else {
                // A unit kept on one line (its characters joined, a path) runs past the side
                // unless it fits the line.
                static const QRegularExpression kept(QStringLiteral("[^\\x{2060}\\n](?:\\x{2060}[^\\x{2060}\\n])+"));
                const QString shownText = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
                for (auto it = kept.globalMatch(shownText); it.hasNext();) {
                    const QString unit = it.next().captured().remove(QChar(AlertText::WordJoiner));
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(unit), width) << "text cut at the side: " << unit.toStdString();
                }
            }
        }
    }

    // The box's label whose text, as read, `matches` says is the one.
    static QLabel *labelReading(QMessageBox *box, const std::function<bool(const QString &)> &matches)
    {
        QLabel *found = nullptr;
        for (QLabel *candidate : box->findChildren<QLabel *>())
            if (matches(readable(QTextDocumentFragment::fromHtml(candidate->text()).toPlainText())))
                found = candidate;
        return found;
    }

    // The label's text laid out in `document` as the label lays it out, at its width.
    static void layOut(QTextDocument &document, const QLabel *label)
    {
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        document.setTextWidth(label->contentsRect().width());
    }

    // The labels' texts as read: without the marks and break opportunities that only steer
    // the line breaking.
    static QString plainTextOf(QMessageBox *box)
    {
        QString all;
        for (QLabel *label : box->findChildren<QLabel *>())
            all += QTextDocumentFragment::fromHtml(label->text()).toPlainText() + u'\n';
        return readable(all);
    }
    static QString readable(QString text)
    {
        text.remove(QChar(AlertText::ZeroWidthSpace)).remove(QChar(AlertText::WordJoiner));
        text.replace(QChar(AlertText::NoBreakSpace), u' ').replace(QChar(QChar::LineSeparator), u'\n');
        return AlertText::plain(text);
    }
};

class AlertDialogFixture : public ::testing::Test, protected AlertDialogs
{
};
