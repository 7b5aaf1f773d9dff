#pragma once

#include <QString>

// What the unit-change prompt shows for a unit family ("V", "mV", "Ω", "CAP", "Hz%", "Temp",
// "mA", "A", "uA"): the option labels of the portrait and landscape prompts, the family's
// picture, and whether the family is known at all (an unknown family removes the prompt).
struct UnitChangePrompt
{
    // A label text: a localisation key, or a literal set as it is (empty or one blank).
    struct Label
    {
        QString text;
        bool localised = false;
        bool operator==(const Label &) const = default;
    };

    QString family;
    bool known = false;
    Label acPortrait;
    Label dcPortrait;
    Label acLandscape;
    Label dcLandscape;
    QString image; // picture base name ("png"); empty for an unknown family

    static UnitChangePrompt forFamily(const QString &family);
};
