#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

// The app's cloud container: a folder that some sync client mirrors ($ZOVA_CLOUD_DIR, else
// the setting "cloud_folder", else $ZOVA_HOME/Cloud, created on first use). A configured
// folder that does not exist means "no container" (e.g. an unmounted share). Names are
// relative paths inside the container; names that would leave it are refused. Files in a
// folder are always "downloaded"; subclasses (tests) model the other states.
class UbiquityContainer
{
public:
    explicit UbiquityContainer(QString folder = QString(), bool createIfMissing = false);
    virtual ~UbiquityContainer() = default;

    // The container the app uses; tests replace it (nullptr restores the folder default).
    static std::shared_ptr<UbiquityContainer> defaultContainer();
    static void setDefaultContainer(std::shared_ptr<UbiquityContainer> container);
    // The folder the default container uses, and whether it was configured explicitly.
    static QString configuredFolder(bool *explicitlySet = nullptr);

    // Without a root there is no container.
    virtual std::optional<QString> root() const;
    virtual bool contains(const QString &name) const;
    virtual bool isDownloaded(const QString &name) const;
    virtual bool startDownload(const QString &name);
    // Copies a local file into the container; the local file stays.
    virtual bool placeCopy(const QString &localPath, const QString &name);
    // Replaces the named file atomically; true only when every byte was committed.
    virtual bool writeAtomically(const QByteArray &bytes, const QString &name);
    // The file's bytes, or none when it cannot be read (missing or not yet downloaded).
    virtual std::optional<QByteArray> read(const QString &name) const;
    // The file opened for reading in pieces, or nullptr when it cannot be opened. For files
    // that may be large or hostile: nothing is read before the caller asks.
    virtual std::unique_ptr<QIODevice> open(const QString &name) const;

    // The absolute path of a name inside the container, or empty when there is no
    // container or the name would leave it.
    QString pathOf(const QString &name) const;
    static bool isSafeRelativeName(const QString &name);

    // Local files on either side of the container: a whole-file read (none when the file
    // cannot be opened or read through), and an all-or-nothing write that creates the
    // folder and logs what failed.
    static std::optional<QByteArray> readFile(const QString &path);
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes);

private:
    QString m_folder;
    bool m_createIfMissing;
};
