// Qt's own dialogs follow the app's language: the photo file dialog reads Chinese in Chinese.
#include "I18NDriver.h"
#include "ImagePicker.h"
#include "QtTranslations.h"
#include "WidgetTestSupport.h"
#include "WidgetText.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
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

// The type column of the file dialog names a folder in the app's language (Qt 6 asks for
// it under a context its catalogues do not have).
TEST(QtTranslationsTest, TheFileDialogsTypeColumnNamesAFolderInTheAppsLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Photos")));
    struct Case
    {
        const char *table;
        const char *folder;
        const char *header;
    };
    for (const Case c : {Case{"zh-Hans", "文件夹", "类型"}, Case{"en", "Folder", "Type"}}) {
        SCOPED_TRACE(c.table);
        EXPECT_TRUE(QtTranslations::install(QString::fromLatin1(c.table)));
        QFileDialog dialog(nullptr, QString(), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto *model = dialog.findChild<QFileSystemModel *>();
        ASSERT_NE(model, nullptr);
        const QString photos = dir.filePath(QStringLiteral("Photos"));
        // The model reads the folder on a thread of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->index(photos, 2).data().toString().isEmpty(); }, 10000));
        EXPECT_EQ(model->index(photos, 2).data().toString(), QString::fromUtf8(c.folder));
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8(c.header));
        if (!qEnvironmentVariableIsEmpty("ZOVA_TEST_SHOTS")) {
            dialog.setViewMode(QFileDialog::Detail);
            dialog.resize(560, 360);
            dialog.show();
            QTest::qWait(200);
            keepShot(&dialog, QStringLiteral("file-dialog-%1").arg(QString::fromLatin1(c.table).left(2)));
        }
    }
    QtTranslations::install(QStringLiteral("en"));
}
