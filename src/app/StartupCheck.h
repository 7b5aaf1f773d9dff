#pragma once

#include "AccessoryManager.h"
#include "RecordStoreCheck.h"

#include <QList>
#include <QString>

#include <optional>

// Things that keep the app from working fully, found at start-up and told to the user
// instead of failing later without a word. Messages come from the localisation tables;
// commands in them are marked with AlertText::command.
struct StartupProblem
{
    // LibraryUnwritable: neither settings nor the outbox of recordings in progress can be
    // written; OutboxUnwritable: the outbox alone; SettingsUnusable: the settings file can be
    // neither read nor written.
    enum Kind { NoMeter, SettingsUnreadable, SettingsUnwritable, SettingsUnusable, DocumentsUnwritable, StoreDamaged, StoreUnwritable, StoreBusy, MeterUnavailable, LockTakenOver, StoreNotClosed, LibraryUnwritable, OutboxUnwritable };
    Kind kind;
    QString message;
    // The kept file of the renewal this tells (RenewalVerdict): told at every start until an
    // alert with it was answered (StartupCheck::renewalSeen).
    QString renewalKept = {};
};

class StartupCheck
{
public:
    // The settings file, before anything reads it. A file that does not read back as
    // settings (a bad line, binary bytes, a broken section) is copied to
    // "<file>.unreadable" first, because the settings store rewrites a file it could not
    // parse and the user's values would be gone. A file that reads is left untouched.
    static std::optional<StartupProblem> checkSettingsFile(const QString &path);
    // The settings file must be writable and its folder take new bytes (a full disk), or a
    // setting changed in this run would be lost; and the outbox (`outbox`, where a recording
    // in progress is kept safe from a crash) must take new bytes. One problem names all
    // that is not kept.
    static std::optional<StartupProblem> checkSettingsWritable(const QString &path, const QString &outbox = {});
    // Both checks above as the start makes them: a file that can be neither read nor written
    // is one problem (SettingsUnusable), and the outbox is checked whether the file reads or not.
    static QList<StartupProblem> checkSettings(const QString &path, const QString &outbox);
    // The Documents folder must exist as a folder and take new bytes (database, CSV, photos).
    static std::optional<StartupProblem> checkDocuments(const QString &folder);

    // Why a folder does not take a file of ProbeBytes bytes, or none when it does.
    static constexpr int ProbeBytes = 16 * 1024;
    static std::optional<QString> writeProblem(const QString &folder);
    // What a record store check found, in words; nothing for a sound store (the check is the
    // store's upkeep's first step: StoreUpkeep::open).
    static std::optional<StartupProblem> recordStoreProblem(const QString &path, const RecordStoreCheck::Result &result);
    // Renewals of the record store the user has not seen told yet (a kill or a quit came
    // between a renewal and its alert), but the one `toldNow` (a problem told at this start).
    static QList<StartupProblem> renewalsNotSeen(const QString &path, const QList<StartupProblem> &toldNow = {});
    // An alert with these problems was answered: the renewals among them are not told again.
    static void seen(const QList<StartupProblem> &problems);
    // The store's tables could not be made when the app started (a fresh store on a disk that
    // filled since the check, a store another program holds locked).
    static StartupProblem storeTablesProblem(const QString &path);
    // No meter configured, or none of the configured ones is there now.
    static std::optional<StartupProblem> checkMeters(int configuredCount, int connectedCount);

    // Where checkSettingsFile keeps the copy of an unreadable file.
    static QString unreadableCopyPath(const QString &path);

    // The alert text for a configured meter that cannot be used, in plain words.
    static QString meterUnavailableMessage(const MeterConfig &meter, const SerialDeviceCheck::Failure &failure);
};
