#pragma once

#include <QObject>

// A typed Return (or Enter) in a name field or note view ends editing and is not
// inserted; pasted text keeps its line breaks. Installed on the field it serves.
class ReturnEndsEditing : public QObject
{
    Q_OBJECT
public:
    // Installs itself on `field`, owned by it.
    static void install(QWidget *field);

signals:
    void editingEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
