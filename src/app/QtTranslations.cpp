#include "QtTranslations.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<QTranslator>> &installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// Qt 6 asks for the file dialog's type names ("Folder", "Shortcut"...) under the context of
// its icon provider, while the catalogues, made for Qt 5, hold them under "QFileDialog":
// without this the type column of a Chinese file dialog says "Folder".
class MovedFileTypeNames : public QTranslator
{
public:
    explicit MovedFileTypeNames(const QTranslator &catalogue) : m_catalogue(catalogue) {}
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        const QString own = m_catalogue.translate(context, source, disambiguation, n);
        return own.isEmpty() ? m_catalogue.translate("QFileDialog", source, disambiguation, n) : own;
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator &m_catalogue;
};
} // namespace

bool QtTranslations::install(const QString &table)
{
    for (const auto &t : installed())
        QCoreApplication::removeTranslator(t.get());
    installed().clear();
    if (!table.startsWith(QLatin1String("zh")))
        return true;
    const QLocale locale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool all = true;
    // qtbase holds the dialogs and standard buttons; qtmultimedia the camera's texts.
    for (const char *catalogue : {"qtbase", "qtmultimedia"}) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            if (std::string_view(catalogue) == "qtbase") {
                qCWarning(lcApp).noquote() << "Qt's Chinese texts were not found in" << QDir::toNativeSeparators(folder)
                                           << "(package qt6-translations-l10n); its dialogs show in English";
                all = false;
            }
            continue;
        }
        QCoreApplication::installTranslator(translator.get());
        if (std::string_view(catalogue) == "qtbase") {
            auto moved = std::make_unique<MovedFileTypeNames>(*translator);
            QCoreApplication::installTranslator(moved.get());
            installed().push_back(std::move(moved));
        }
        installed().push_back(std::move(translator));
    }
    return all;
}
