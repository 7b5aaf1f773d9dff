#pragma once

#include "ZOVAEngineerModel.h"
#include "ZOVAEngineerRecordModel.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class StoredTimeText;

// The rules of the Projects screens, apart from any widget: the name rule, the fields a
// new project and a new project record are stored with, photo scaling, the meter gate of
// the new-record panel and the texts of the list rows.
class ProjectRules
{
public:
    // The stored time form "yyyy-MM-dd HH:mm:ss".
    static QString storedTime(const QDateTime &time);
    // "Now" as the screens stamp it (a test may fix the clock).
    static QDateTime now();
    static void setClock(std::function<QDateTime()> clock);

    // The alert message key for a name, empty when the name is good (1 to 8 UTF-16 units,
    // blanks count).
    static QString nameProblem(const QString &name);

    // A new project: both times `time`, count "0", the introduction (or the placeholder when
    // empty) and the photo key "<name>_<time>", set also without a photo.
    static ZOVAEngineerModel newProject(const QString &name, const QString &introduction,
                                        const QString &placeholder, const QString &time);
    static QString projectPhotoKey(const QString &name, const QString &time);

    struct RecordInput
    {
        int32_t engineerID = 0;
        QString name;
        QString note;
        QString notePlaceholder;
        std::optional<QString> pictureKey;   // the key of a picked photo
        QString time;
        bool autoRecord = false;
        std::optional<QString> sampleRate;
        std::optional<QString> sampleSize;
        std::optional<QString> address;      // the geocoded line, if one came
    };
    // A new project record: type and function "", count "0", rate the sample rate only
    // with automatic recording (else " "), note or placeholder, picture key or " ".
    static ZOVAEngineerRecordModel newRecord(const RecordInput &in);

    // A photo wider than 320 is scaled to width 320 keeping its proportion (height
    // rounded); narrower ones are kept.
    static QImage scaledPhoto(const QImage &photo);

    // The new-record panel opens only while the stored "bluetoothStatus" reads true.
    static bool canOpenRecordPanel(const std::optional<QString> &bluetoothStatus);

    // A stored time as a row shows it: unchanged in the Chinese presentation, otherwise
    // "MMM dd,yyyy hh:mm:ss a".
    static QString timeText(const std::optional<QString> &stored, bool chinese, const StoredTimeText &times);
    // "<Record_Title text>: n".
    static QString countText(const QString &recordTitle, int count);
    // The integer value of a stored count text (leading digits; 0 for none).
    static int countOf(const std::optional<QString> &stored);

    // Which picture a thumbnail shows.
    enum class Photo { Local, Fetching, Fallback };
    static Photo photoSource(bool local, bool inCloud);
};
