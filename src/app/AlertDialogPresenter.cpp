#include "AlertDialogPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

void AlertDialogPresenter::install(std::function<QWidget *()> parent)
{
    Alert::setPresenter([parent = std::move(parent)](const Alert::Request &request, Alert::Completion completion) {
        present(parent ? parent() : nullptr, request, completion);
    });
}

void AlertDialogPresenter::present(QWidget *parent, const Alert::Request &request, const Alert::Completion &completion)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(request.title.isEmpty() ? QStringLiteral("ZOVA Meter") : request.title);
    box->setText(request.title.isEmpty() ? request.message : request.title);
    if (!request.title.isEmpty())
        box->setInformativeText(request.message);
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
    box->open();
}
