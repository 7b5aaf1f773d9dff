#pragma once

class QLineEdit;

// The name fields of recordings, project records, projects and alarm presets: a name is at
// most 8 characters (UTF-16 units, as the checks at Start and Save count them), and the field
// takes no more than its placeholder promises.
class NameField
{
public:
    static constexpr int MaxLength = 8;
    static void limit(QLineEdit *field);
};
