/*
 * Stateless helpers that turn form input into store models and stored text back into what the rows
 * show. The one thing shared between calls is the replaceable clock, which now() consults before
 * the system's. Optional fields are resolved here, so each rule states what an unset or empty
 * value becomes.
 */
#include "ProjectRules.h"

#include "RecordingSession.h"
#include "StoredTimeText.h"
#include "UserDefaults.h"

#include <QLocale>

namespace {
std::function<QDateTime()> &installedClock()
{
    // Built on the first call, so the clock can be set or read from any static initializer without
    // depending on the order of files.
    static std::function<QDateTime()> c;
    return c;
}
} // namespace

QString ProjectRules::storedTime(const QDateTime &time)
{
    // The C locale keeps the digits ASCII whatever language the system runs in.
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime ProjectRules::now()
{
    // An empty function means the real clock, so setClock({}) brings it back.
    return installedClock() ? installedClock()() : QDateTime::currentDateTime();
}

void ProjectRules::setClock(std::function<QDateTime()> c)
{
    installedClock() = std::move(c);
}

QString ProjectRules::nameProblem(const QString &name)
{
    // One rule for every name field (the add-record dialog keeps it).
    return RecordingSession::nameProblem(name);
}

QString ProjectRules::projectPhotoKey(const QString &name, const QString &time)
{
    // Two projects with the same name and time text get the same key.
    return name + QLatin1Char('_') + time;
}

ZOVAEngineerModel ProjectRules::newProject(const QString &name, const QString &introduction,
                                           const QString &placeholder, const QString &time)
{
    ZOVAEngineerModel m;
    m.engineerName = name;
    m.engineerCreateTime = time;
    m.engineerModifyTime = time;
    m.projectRecordCount = QStringLiteral("0");
    // Only an empty text gives way to the placeholder; one made of blanks is stored as typed.
    m.engineerIntroduction = introduction.isEmpty() ? placeholder : introduction;
    m.engineerPicture = projectPhotoKey(name, time);
    return m;
}

ZOVAEngineerRecordModel ProjectRules::newRecord(const RecordInput &in)
{
    ZOVAEngineerRecordModel r;
    r.engineerID = in.engineerID;
    r.engineerRecordName = in.name;
    r.engineerRecTime = in.time;
    r.engineerRecordType = QString(QLatin1String(""));
    r.engineerRecordFunction = QString(QLatin1String(""));
    r.engineerRecordCount = QStringLiteral("0");
    // With automatic recording an unset rate stays unset; the blank stands only for recording by
    // hand.
    r.engineerRecordRate = in.autoRecord ? in.sampleRate : std::optional<QString>(QStringLiteral(" "));
    r.engineerRecordSize = in.sampleSize;
    r.engineerRecordNote = in.note.isEmpty() ? in.notePlaceholder : in.note;
    r.engineerRecordPicture = in.pictureKey ? *in.pictureKey : QStringLiteral(" ");
    r.engineerRecGPS = in.address;
    return r;
}

QImage ProjectRules::scaledPhoto(const QImage &photo)
{
    if (photo.isNull() || photo.width() <= 320)
        return photo;
    // A 4000 x 3000 photo becomes 320 x 240. The lower bound of 1 matters for extreme strips:
    // 10000 x 10 would round to height 0 and give a null image.
    const int height = qMax(1, qRound(double(photo.height()) * 320.0 / photo.width()));
    return photo.scaled(320, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool ProjectRules::canOpenRecordPanel(const std::optional<QString> &bluetoothStatus)
{
    return bluetoothStatus && UserDefaults::boolValueOfText(*bluetoothStatus);
}

QString ProjectRules::timeText(const std::optional<QString> &stored, bool chinese, const StoredTimeText &times)
{
    const QString text = stored.value_or(QString());
    return chinese ? text : times.listDate(text);
}

QString ProjectRules::countText(const QString &recordTitle, int count)
{
    return recordTitle + QStringLiteral(": ") + QString::number(count);
}

int ProjectRules::countOf(const std::optional<QString> &stored)
{
    if (!stored)
        return 0;
    const QString t = stored->trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+')))
        ++end;
    // isDigit() accepts digits of other scripts too, so the second test limits the run to ASCII.
    while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int value = t.left(end).toInt(&ok);
    // " 12 pcs" gives 12; a text with no leading digits, a lone sign or a number too large for an
    // int gives 0.
    return ok ? value : 0;
}

ProjectRules::Photo ProjectRules::photoSource(bool local, bool inCloud)
{
    // A local file wins whatever the cloud holds.
    if (local)
        return Photo::Local;
    return inCloud ? Photo::Fetching : Photo::Fallback;
}
