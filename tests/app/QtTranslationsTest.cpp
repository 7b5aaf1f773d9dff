// Qt's own dialogs follow the app's language: the photo file dialog reads Chinese in Chinese.
#include "I18NDriver.h"
#include "ImagePicker.h"
#include "QtTranslations.h"
#include "WidgetText.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Every text the file dialog shows: labels and buttons.
QStringList fileDialogTexts()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList texts;
    for (QLabel *l : dialog.findChildren<QLabel *>())
        texts << l->text();
    for (QAbstractButton *b : dialog.findChildren<QDialogButtonBox *>().value(0)->buttons())
        texts << b->text();
    texts.removeAll(QString());
    return texts;
}
} // namespace

TEST(QtTranslationsTest, TheFileDialogSpeaksTheAppsLanguage)
{
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    struct Case
    {
        const char *table;
        bool chinese;
    };
    WidgetText::setLocalizer([](const QString &key) { return I18NDriver::defaultDriver().getString(key); });
    for (const Case c : {Case{"zh-Hans", true}, Case{"en", false}, Case{"zh-Hans", true}}) {
        SCOPED_TRACE(c.table);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.table));
        EXPECT_TRUE(QtTranslations::install(QString::fromLatin1(c.table)));
        const QStringList texts = fileDialogTexts() << ImagePicker::albumFilter();
        ASSERT_FALSE(texts.isEmpty());
        for (const QString &text : texts)
            EXPECT_EQ(text.contains(han), c.chinese) << text.toStdString();
    }
    QtTranslations::install(QStringLiteral("en"));
    WidgetText::setLocalizer({});
}
