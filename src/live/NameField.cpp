/*
 * Caps a line edit's text length; a null field is ignored.
 */
#include "NameField.h"

#include <QLineEdit>

void NameField::limit(QLineEdit *field)
{
    if (field)
        field->setMaxLength(MaxLength);
}
