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
        installed().push_back(std::move(translator));
    }
    return all;
}
