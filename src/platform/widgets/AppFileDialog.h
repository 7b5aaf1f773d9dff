#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The app's dialog for choosing a file: Qt's own, its detail columns (size, type, date) as
// wide as their texts and the name taking the rest, so none is cut with room to spare.
class AppFileDialog
{
public:
    // Deleted when closed; opened by the caller.
    static QFileDialog *create(QWidget *parent, const QString &nameFilter);
    // Fits the columns of a dialog made elsewhere.
    static void fitColumns(QFileDialog *dialog);
};
