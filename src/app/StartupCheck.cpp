#include "StartupCheck.h"

#include "AlertText.h"
#include "I18NController.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "RecordStoreCheck.h"
#include "RenewalVerdict.h"
#include "StoreReasonText.h"
#include "UnwritableFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThreadPool>

#include <algorithm>
#include <functional>

namespace {

// While a message is built for the console: its texts in English, as every console line.
thread_local bool forConsole = false;

// Only called once the settings file is safe: choosing the table reads a setting.
QString text(const char *key)
{
    const QString name = QString::fromLatin1(key);
    if (forConsole)
        return I18NController::shareController().table(QStringLiteral("en")).value(name, name);
    I18NDriver &driver = I18NDriver::defaultDriver();
    if (driver.localeIdentifier().isEmpty())
        driver.setupInternationEnvironment();
    return driver.getString(name);
}

// SQLite's reason: the user's words in the alert, SQLite's own on the console.
QString storeReason(const QString &reason)
{
    return forConsole ? reason : StoreReasonText::localized(reason);
}

// The message `build` makes, in the user's language for the alert; the console has it in
// English, whole (paths unmarked), at `level`.
QString toldAndLogged(const std::function<QString()> &build, QtMsgType level = QtWarningMsg)
{
    const QString message = build();
    forConsole = true;
    const QString console = AlertText::plain(build());
    forConsole = false;
    if (level == QtWarningMsg)
        qCWarning(lcApp).noquote() << console;
    else
        qCDebug(lcApp).noquote() << console;
    return message;
}

QString shown(const QString &path)
{
    return AlertText::path(QDir::toNativeSeparators(path));
}

// Every line a section, a key=value pair, a comment or blank, in UTF-8 without control
// bytes: what the settings store writes. Anything else is a sign the file is not ours as
// written, even where the INI reader shrugs it off.
bool readsAsSettings(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString textOf = decoder(bytes);
    if (decoder.hasError())
        return false;
    for (QString line : textOf.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        for (const QChar c : std::as_const(line)) {
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                return false;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')))
                return false;
            continue;
        }
        if (trimmed.indexOf(QLatin1Char('=')) <= 0)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> StartupCheck::writeProblem(const QString &folder)
{
    // An empty file fits on a full disk; only bytes written show there is room.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zova-write-check-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    const QByteArray bytes(ProbeBytes, 'z');
    if (probe.write(bytes) != bytes.size() || !probe.flush())
        return probe.errorString();
    return std::nullopt;
}

QString StartupCheck::unreadableCopyPath(const QString &path)
{
    return path + QStringLiteral(".unreadable");
}

namespace {

// Why the settings file does not read as settings, before anything reads it.
struct Unreadable
{
    const char *reason = nullptr;
    QString openError;
    bool valuesUsed = false; // some of its lines read
};

std::optional<Unreadable> unreadable(const QFileInfo &info)
{
    if (!info.exists() && !info.isSymLink())
        return std::nullopt; // a first start: nothing stored yet
    if (info.isDir())
        return Unreadable{"Settings_Reason_Folder", {}, false};
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable{"Settings_Reason_Open", file.errorString()};
    const QByteArray bytes = file.readAll();
    file.close();
    const QSettings settings(info.filePath(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError || !readsAsSettings(bytes))
        return Unreadable{"Settings_Reason_Format", {}, !settings.allKeys().isEmpty()};
    return std::nullopt;
}

QString unreadableReason(const Unreadable &found)
{
    return found.openError.isEmpty() ? text(found.reason) : text(found.reason).arg(found.openError);
}

// A file that does not read is copied aside before the settings store may write over it;
// answers where the copy is (`copied` says whether it could be made).
QString keepCopy(const QFileInfo &info, bool *copied)
{
    *copied = false;
    if (!info.isFile())
        return {};
    const QString copy = StartupCheck::unreadableCopyPath(info.filePath());
    QFile::remove(copy);
    *copied = QFile::copy(info.filePath(), copy);
    return copy;
}

// Why settings written now would not reach the file: its folder takes no new file (the
// settings store writes one beside it and renames it over), or the file is not writable.
std::optional<QString> settingsWriteProblem(const QFileInfo &info)
{
    const QString folder = info.absolutePath();
    QDir().mkpath(folder);
    std::optional<QString> reason = StartupCheck::writeProblem(folder);
    if (!reason && info.isFile()) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadWrite))
            reason = file.errorString();
    }
    return reason;
}

} // namespace

std::optional<StartupProblem> StartupCheck::checkSettingsFile(const QString &path)
{
    const QFileInfo info(path);
    const std::optional<Unreadable> found = unreadable(info);
    if (!found)
        return std::nullopt;

    // The copy first: texts below may read the settings.
    bool copied = false;
    const QString copy = keepCopy(info, &copied);
    const QString message = toldAndLogged([&] {
        QString m = found->valuesUsed ? text("Settings_Partly_Unreadable").arg(shown(path))
                                      : text("Settings_Unreadable").arg(shown(path), unreadableReason(*found));
        if (info.isFile())
            m = AlertText::sentences({m, copied ? text("Settings_Copy_Kept").arg(shown(copy)) : text("Settings_Copy_Failed")});
        return m;
    });
    return StartupProblem{StartupProblem::SettingsUnreadable, message};
}

QList<StartupProblem> StartupCheck::checkSettings(const QString &path, const QString &outbox)
{
    const QFileInfo info(path);
    const std::optional<Unreadable> found = unreadable(info);
    if (!found) {
        if (auto problem = checkSettingsWritable(path, outbox))
            return {*problem};
        return {};
    }
    QList<StartupProblem> problems;
    // A folder in its place takes no settings either.
    const std::optional<QString> unwritable = info.isDir() ? std::optional<QString>(QString()) : settingsWriteProblem(info);
    if (!unwritable) {
        problems << *checkSettingsFile(path);
    } else {
        // One cause, told once: a file that can be neither read nor written. Its first failed
        // write is not told again (AppDelegate).
        bool copied = false;
        const QString copy = keepCopy(info, &copied);
        problems << StartupProblem{StartupProblem::SettingsUnusable, toldAndLogged([&] {
                                       const QString m = text("Settings_Unusable").arg(shown(path), unreadableReason(*found));
                                       return copied ? AlertText::sentences({m, text("Settings_Copy_Kept").arg(shown(copy))}) : m;
                                   })};
    }
    // The outbox is its own cause: a file that does not read says nothing of it.
    if (!outbox.isEmpty()) {
        QDir().mkpath(outbox);
        if (const std::optional<QString> reason = writeProblem(outbox)) {
            UnwritableFolders::told(outbox);
            problems << StartupProblem{StartupProblem::OutboxUnwritable, toldAndLogged([&] {
                                           return text("Outbox_Unwritable").arg(shown(outbox), *reason);
                                       })};
        }
    }
    return problems;
}

std::optional<StartupProblem> StartupCheck::checkDocuments(const QString &folder)
{
    const QFileInfo info(folder);
    const char *key = !info.exists() ? "Documents_Reason_Missing" : !info.isDir() ? "Documents_Reason_Not_Folder" : nullptr;
    const QString written = key ? QString() : writeProblem(folder).value_or(QString());
    if (!key && written.isEmpty())
        return std::nullopt;
    const QString message =
        toldAndLogged([&] { return text("Documents_Unwritable").arg(shown(folder), key ? text(key) : written); });
    return StartupProblem{StartupProblem::DocumentsUnwritable, message};
}

std::optional<StartupProblem> StartupCheck::checkSettingsWritable(const QString &path, const QString &outbox)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    std::optional<QString> reason = settingsWriteProblem(info);
    std::optional<QString> outboxReason;
    if (!outbox.isEmpty()) {
        QDir().mkpath(outbox);
        outboxReason = writeProblem(outbox);
    }
    if (reason && outboxReason) {
        // One cause, told once: the folder both are in.
        QString common = QDir::cleanPath(folder);
        while (!common.isEmpty() && !QDir::cleanPath(outbox).startsWith(common + QLatin1Char('/')))
            common = common.section(QLatin1Char('/'), 0, -2);
        UnwritableFolders::told(common.isEmpty() ? folder : common);
        return StartupProblem{StartupProblem::LibraryUnwritable, toldAndLogged([&] {
                                  return text("Library_Unwritable").arg(shown(common.isEmpty() ? folder : common), *reason);
                              })};
    }
    if (reason)
        return StartupProblem{StartupProblem::SettingsUnwritable,
                              toldAndLogged([&] { return text("Settings_Unwritable").arg(shown(path), *reason); })};
    if (outboxReason) {
        UnwritableFolders::told(outbox);
        return StartupProblem{StartupProblem::OutboxUnwritable,
                              toldAndLogged([&] { return text("Outbox_Unwritable").arg(shown(outbox), *outboxReason); })};
    }
    return std::nullopt;
}

std::optional<StartupProblem> StartupCheck::recordStoreProblem(const QString &path, const RecordStoreCheck::Result &result)
{
    const char *reason = nullptr;
    switch (result.problem) {
    case RecordStoreCheck::Problem::None:
        return std::nullopt;
    case RecordStoreCheck::Problem::NotDatabase:
        reason = "Store_Reason_Not_Database";
        break;
    case RecordStoreCheck::Problem::Malformed:
        reason = "Store_Reason_Malformed";
        break;
    case RecordStoreCheck::Problem::Tables:
        reason = "Store_Reason_Tables";
        break;
    case RecordStoreCheck::Problem::ReadOnlyFile:
        reason = "Store_Reason_Read_Only";
        break;
    case RecordStoreCheck::Problem::ReadOnlyFolder:
        reason = "Store_Reason_Folder_Read_Only";
        break;
    case RecordStoreCheck::Problem::Unreadable:
        return StartupProblem{StartupProblem::StoreUnwritable, toldAndLogged([&] {
                                  return text("Store_Cannot_Use").arg(shown(path), storeReason(result.reason));
                              })};
    case RecordStoreCheck::Problem::Busy:
        return StartupProblem{StartupProblem::StoreBusy, toldAndLogged([&] { return text("Store_Busy").arg(shown(path)); })};
    }
    StartupProblem::Kind kind = StartupProblem::StoreDamaged;
    const QString message = toldAndLogged([&] {
        switch (result.outcome) {
        case RecordStoreCheck::Outcome::Renewed: {
            QStringList parts{text(result.salvaged ? "Store_Damaged_Salvaged" : "Store_Damaged")
                                  .arg(shown(path), text(reason), shown(result.keptPath))};
            if (result.salvaged && (result.readingsLost > 0 || result.recordingsLost > 0))
                parts << text("Store_Damaged_Unreadable")
                             .arg(QString::number(result.readingsLost), QString::number(result.recordingsLost));
            if (result.salvaged && result.otherRowsLost)
                parts << text("Store_Damaged_Other_Unreadable");
            return AlertText::sentences(parts);
        }
        case RecordStoreCheck::Outcome::NotKept:
            return text("Store_Damaged_Not_Kept").arg(shown(path), text(reason));
        default:
            kind = StartupProblem::StoreUnwritable;
            return text("Store_Unwritable").arg(shown(path), text(reason));
        }
    });
    StartupProblem problem{kind, message};
    if (result.outcome == RecordStoreCheck::Outcome::Renewed)
        problem.renewalKept = result.keptPath;
    return problem;
}

namespace {

// Where answered verdicts are noted seen, one at a time; the next reading of the notes waits
// for them. Never destroyed: a note may still be written while the process's statics go.
QThreadPool &seenNotes()
{
    static auto *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        qAddPostRoutine([] { seenNotes().waitForDone(1000); });
        return p;
    }();
    return *pool;
}

} // namespace

QList<StartupProblem> StartupCheck::renewalsNotSeen(const QString &path, const QList<StartupProblem> &toldNow)
{
    seenNotes().waitForDone();
    QList<StartupProblem> problems;
    for (const RecordStoreCheck::Result &verdict : RenewalVerdict::unseen()) {
        const bool told = std::any_of(toldNow.cbegin(), toldNow.cend(),
                                      [&](const StartupProblem &p) { return p.renewalKept == verdict.keptPath; });
        if (told)
            continue;
        if (std::optional<StartupProblem> problem = recordStoreProblem(path, verdict))
            problems << *problem;
    }
    return problems;
}

void StartupCheck::seen(const QList<StartupProblem> &problems)
{
    QStringList kept;
    for (const StartupProblem &problem : problems)
        if (!problem.renewalKept.isEmpty())
            kept << problem.renewalKept;
    if (kept.isEmpty())
        return;
    // The note is rewritten on disk: the answer's tap does not wait for the disk. The process's
    // end waits for it a moment; a note a kill left is told once more at the next start.
    seenNotes().start([kept] {
        for (const QString &path : kept)
            RenewalVerdict::seen(path);
    });
}

StartupProblem StartupCheck::storeTablesProblem(const QString &path)
{
    return StartupProblem{StartupProblem::StoreUnwritable,
                          toldAndLogged([&] { return text("Store_Unwritable").arg(shown(path), text("Store_Reason_Tables")); })};
}

std::optional<StartupProblem> StartupCheck::checkMeters(int configuredCount, int connectedCount)
{
    if (connectedCount > 0)
        return std::nullopt;
    // A configured meter that cannot be used has told why already.
    const QString message = toldAndLogged(
        [&] {
            return configuredCount == 0
                       ? text("Startup_No_Meter").arg(AlertText::command(QStringLiteral("--meter DEVICE@NAME")),
                                                      AlertText::command(QStringLiteral("--meter /dev/rfcomm0@VK-7370")),
                                                      AlertText::command(QStringLiteral("scripts/run --demo")))
                       : text("Startup_No_Meter_Connected");
        },
        configuredCount == 0 ? QtWarningMsg : QtDebugMsg);
    return StartupProblem{StartupProblem::NoMeter, message};
}

QString StartupCheck::meterUnavailableMessage(const MeterConfig &meter, const SerialDeviceCheck::Failure &failure)
{
    const QString name = meter.name;
    const QString device = shown(meter.devicePath);
    using Reason = SerialDeviceCheck::Reason;
    switch (failure.reason) {
    case Reason::Missing:
        return text("Meter_Missing").arg(name, device);
    case Reason::Folder:
        return text("Meter_Folder").arg(name, device);
    case Reason::NotSerial:
        return text("Meter_Not_Serial").arg(name, device);
    case Reason::NoPermission:
        return text("Meter_No_Permission")
            .arg(name, device, AlertText::command(QStringLiteral("sudo usermod -aG dialout $USER")));
    case Reason::Busy:
        return text("Meter_Busy").arg(name, device);
    case Reason::Other:
        break;
    }
    return text("Meter_Open_Failed").arg(name, device, failure.detail);
}
