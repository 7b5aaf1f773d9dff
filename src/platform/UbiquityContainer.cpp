/*
 * Keeps named files in one folder and picks which container the app works with. Each operation on
 * a name first goes through pathOf(), which joins the current root() to a name that passed
 * isSafeRelativeName(); an empty path then means failure. Writes go to a temporary file that
 * replaces the target only on commit. The mutex guards just the replaceable default container, not
 * the file operations.
 */
#include "UbiquityContainer.h"

#include "AppPaths.h"
#include "Logging.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<UbiquityContainer> g_container;
} // namespace

UbiquityContainer::UbiquityContainer(QString folder, bool createIfMissing)
    : m_folder(std::move(folder)), m_createIfMissing(createIfMissing)
{
}

QString UbiquityContainer::configuredFolder(bool *explicitlySet)
{
    QString folder = qEnvironmentVariable("ZOVA_CLOUD_DIR");
    if (folder.isEmpty())
        folder = UserDefaults::standardUserDefaults().string(QStringLiteral("cloud_folder")).value_or(QString());
    // Noted before the built-in default is filled in below, after which the two cases look alike.
    if (explicitlySet)
        *explicitlySet = !folder.isEmpty();
    if (folder.isEmpty())
        folder = AppPaths::home() + QStringLiteral("/Cloud");
    return QDir::cleanPath(folder);
}

std::shared_ptr<UbiquityContainer> UbiquityContainer::defaultContainer()
{
    std::lock_guard lock(g_mutex);
    if (g_container)
        return g_container;
    // Not cached: tests and the settings screen may change the folder at run time.
    bool explicitlySet = false;
    const QString folder = configuredFolder(&explicitlySet);
    // Only the built-in default may be created; a configured folder that is absent stays absent.
    return std::make_shared<UbiquityContainer>(folder, !explicitlySet);
}

void UbiquityContainer::setDefaultContainer(std::shared_ptr<UbiquityContainer> container)
{
    // Callers that already hold the previous container keep it alive. If this was its last owner,
    // it is destroyed under the lock, so its destructor must not call defaultContainer() or this
    // method.
    std::lock_guard lock(g_mutex);
    g_container = std::move(container);
}

// Looks at the disk on every call, so a folder that vanishes or comes back is noticed. Although
// const, it may create the folder.
std::optional<QString> UbiquityContainer::root() const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    if (!QFileInfo(m_folder).isDir()) {
        if (!m_createIfMissing || !QDir().mkpath(m_folder))
            return std::nullopt;
    }
    return m_folder;
}

bool UbiquityContainer::isSafeRelativeName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // The split keeps empty parts, so a//b and a/ are refused. So is a/../b, even though it would
    // stay inside.
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || !AppPaths::isSafeFileName(part))
            return false;
    }
    return true;
}

QString UbiquityContainer::pathOf(const QString &name) const
{
    const auto dir = root();
    if (!dir || !isSafeRelativeName(name))
        return {};
    return *dir + QLatin1Char('/') + name;
}

bool UbiquityContainer::contains(const QString &name) const
{
    const QString path = pathOf(name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool UbiquityContainer::isDownloaded(const QString &name) const
{
    return contains(name);
}

// There is nothing to fetch in a plain folder: the answer is true only when the file is already
// there.
bool UbiquityContainer::startDownload(const QString &name)
{
    return contains(name);
}

bool UbiquityContainer::placeCopy(const QString &localPath, const QString &name)
{
    const QString path = pathOf(name);
    if (path.isEmpty()) {
        qCWarning(lcCloud) << "no container place for" << name;
        return false;
    }
    QFile source(localPath);
    if (!source.open(QIODevice::ReadOnly)) {
        qCWarning(lcCloud) << "cannot read" << localPath << source.errorString();
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly)) {
        qCWarning(lcCloud) << "cannot write" << path << target.errorString();
        return false;
    }
    // Copies in pieces of 1 MiB, so memory use does not grow with the file: 2.5 MiB takes reads of
    // 1, 1 and 0.5 MiB.
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // A failed read also gives an empty chunk, and without this exit the loop could spin
        // without ever reaching the end.
        if (chunk.isEmpty() && source.error() != QFile::NoError)
            break;
        if (target.write(chunk) != chunk.size()) {
            qCWarning(lcCloud) << "short write to" << path << target.errorString();
            target.cancelWriting();
            return false;
        }
    }
    // The loop ends on a read error as well as at the end of the file; without this test a cut-off
    // copy would be committed.
    if (source.error() != QFile::NoError) {
        qCWarning(lcCloud) << "read error on" << localPath << source.errorString();
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

bool UbiquityContainer::writeAtomically(const QByteArray &bytes, const QString &name)
{
    const QString path = pathOf(name);
    if (path.isEmpty()) {
        qCWarning(lcCloud) << "no container place for" << name;
        return false;
    }
    return writeFileAtomically(path, bytes);
}

std::optional<QByteArray> UbiquityContainer::read(const QString &name) const
{
    const QString path = pathOf(name);
    if (path.isEmpty())
        return std::nullopt;
    return readFile(path);
}

// The caller owns the returned device. A missing container, a refused name and a failed open all
// give nullptr.
std::unique_ptr<QIODevice> UbiquityContainer::open(const QString &name) const
{
    const QString path = pathOf(name);
    if (path.isEmpty())
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

std::optional<QByteArray> UbiquityContainer::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() can return part of a file when reading fails, so the error state decides. An empty
    // file gives an empty array, not nullopt.
    if (file.error() != QFile::NoError)
        return std::nullopt;
    return bytes;
}

// Takes the path as it stands, without the name check of pathOf(); writeAtomically() makes that
// check before calling here.
bool UbiquityContainer::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qCWarning(lcCloud) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    // Accepted bytes may still be buffered, and the replacement itself can fail, so only a
    // successful commit counts as written.
    if (!file.commit()) {
        qCWarning(lcCloud) << "cannot commit" << path << file.errorString();
        return false;
    }
    return true;
}
