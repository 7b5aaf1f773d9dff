#include "AlertDialogPresenter.h"

#include "AlertText.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>

namespace {

struct Pending
{
    QPointer<QWidget> parent;
    bool hadParent = false;
    Alert::Request request;
    Alert::Completion completion;
};

QPointer<QMessageBox> &shown()
{
    static QPointer<QMessageBox> box;
    return box;
}

QQueue<Pending> &waiting()
{
    static QQueue<Pending> queue;
    return queue;
}

void showNext();

void open(QWidget *parent, const Alert::Request &request, const Alert::Completion &completion)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(request.title.isEmpty() ? QStringLiteral("ZOVA Meter") : request.title);
    // Rich text wraps between words and keeps marked commands whole.
    box->setTextFormat(Qt::RichText);
    box->setText(AlertText::html(request.title.isEmpty() ? request.message : request.title));
    if (!request.title.isEmpty())
        box->setInformativeText(AlertText::html(request.message));
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
    }
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    QStringList buttons = request.buttons;
    if (buttons.isEmpty())
        buttons << QStringLiteral("OK");
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        const auto role = i == request.cancelButtonIndex ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        made << box->addButton(buttons.at(i), role);
    }
    if (request.cancelButtonIndex >= 0 && request.cancelButtonIndex < made.size())
        box->setEscapeButton(made.at(request.cancelButtonIndex));

    QObject::connect(box, &QMessageBox::buttonClicked, box, [made, completion](QAbstractButton *button) {
        const int index = int(made.indexOf(button));
        if (completion && index >= 0)
            completion(index);
    });
    // Closed by a button, Escape or the window: the next alert may come up.
    QObject::connect(box, &QObject::destroyed, [] { QMetaObject::invokeMethod(QCoreApplication::instance(), showNext, Qt::QueuedConnection); });
    QObject::connect(box, &QDialog::finished, box, [box] {
        if (shown() == box)
            shown() = nullptr;
        QMetaObject::invokeMethod(QCoreApplication::instance(), showNext, Qt::QueuedConnection);
    });
    shown() = box;
    box->open();
}

void showNext()
{
    if (shown())
        return;
    while (!waiting().isEmpty()) {
        const Pending next = waiting().dequeue();
        // An alert meant for a window that has gone is not shown over another one.
        if (next.hadParent && !next.parent)
            continue;
        open(next.parent, next.request, next.completion);
        return;
    }
}

} // namespace

void AlertDialogPresenter::install(std::function<QWidget *()> parent)
{
    Alert::setPresenter([parent = std::move(parent)](const Alert::Request &request, Alert::Completion completion) {
        present(parent ? parent() : nullptr, request, completion);
    });
}

void AlertDialogPresenter::present(QWidget *parent, const Alert::Request &request, const Alert::Completion &completion)
{
    if (shown()) {
        waiting().enqueue(Pending{parent, parent != nullptr, request, completion});
        return;
    }
    open(parent, request, completion);
}

QWidget *AlertDialogPresenter::shownAlert()
{
    return shown();
}

int AlertDialogPresenter::waitingCount()
{
    return int(waiting().size());
}
