/*
 * Makes a file dialog for one existing file and sizes the columns of its detail view.
 */
#include "AppFileDialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

QFileDialog *AppFileDialog::create(QWidget *parent, const QString &nameFilter)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // fitColumns() needs Qt's own widgets; a native dialog has no tree view to adjust.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter);
    fitColumns(dialog);
    return dialog;
}

void AppFileDialog::fitColumns(QFileDialog *dialog)
{
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    // Otherwise the last column would also take spare width, which is meant for column 0, the
    // name.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}
