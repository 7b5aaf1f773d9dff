#include "HeldSavesText.h"

#include "AlertText.h"
#include "I18NDriver.h"

namespace {

QString text(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

// The number in a text with singular and plural forms: `one` for exactly one.
QString counted(quint64 count, const char *one, const char *many)
{
    return count == 1 ? text(one) : text(many).arg(count);
}

QString line(const HeldSaveNote &note)
{
    // Names as the file kept them, of any length: bounded, both ends kept.
    const QString name = AlertText::elidedName(note.name);
    QStringList sentences;
    sentences << (note.inProject() ? text("Saves_Held_In_Project").arg(name, HeldSavesText::readings(note.readings),
                                                                        AlertText::elidedName(note.project))
                                   : text("Saves_Held_In_History").arg(name, HeldSavesText::readings(note.readings)));
    if (note.waited)
        sentences << text("Saves_Held_Waited");
    if (note.kept)
        sentences << (note.keptWhy.isEmpty()
                          ? text("Saves_Held_Kept")
                          : text("Saves_Held_Kept_Why").arg(text(("Saves_Kept_Why_" + note.keptWhy.toLatin1()).constData())));
    if (note.interrupted)
        sentences << text("Saves_Held_Interrupted");
    if (note.stillRecording)
        sentences << text("Saves_Held_Still_Recording");
    return AlertText::sentences(sentences);
}

} // namespace

QString HeldSavesText::readings(quint64 count)
{
    return count == 0 ? text("Saves_Held_Readings_None") : counted(count, "Saves_Held_Readings_One", "Saves_Held_Readings");
}

QString HeldSavesText::title(const QList<HeldSaveNote> &notes)
{
    return text(notes.size() == 1 ? "Saves_Held_Stored_Title_One" : "Saves_Held_Stored_Title");
}

QString HeldSavesText::message(const QList<HeldSaveNote> &notes)
{
    QStringList lines{counted(quint64(notes.size()), "Saves_Held_Stored_One", "Saves_Held_Stored")};
    // One more than a few is named rather than counted: "1 more" would name no fewer.
    const qsizetype named = notes.size() <= MaxNamed + 1 ? notes.size() : MaxNamed;
    for (qsizetype i = 0; i < named; ++i)
        lines << line(notes.at(i));
    if (named < notes.size())
        lines << text("Saves_Held_More").arg(notes.size() - named);
    return lines.join(QLatin1Char('\n'));
}
