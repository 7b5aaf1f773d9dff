// Qt's own dialogs follow the app's language: the photo file dialog reads Chinese in Chinese.
#include "AppFileDialog.h"
#include "EventWait.h"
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
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Every text the file dialog shows: labels and buttons.
QStringList fileDialogTexts()
{
    QFileDialog dialog;
    // Qt's own dialog is built from child widgets that findChildren can reach; a native one would
    // offer no such labels or buttons.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList texts;
    for (QLabel *l : dialog.findChildren<QLabel *>())
        texts << l->text();
    for (QAbstractButton *b : dialog.findChildren<QDialogButtonBox *>().value(0)->buttons())
        texts << b->text();
    // Empty labels must go, since a text without any Han character would fail the Chinese rounds.
    texts.removeAll(QString());
    return texts;
}
} // namespace

// Builds a fresh dialog after each language change and checks every text for Chinese characters:
// each must have at least one in Chinese and none in English.
TEST(QtTranslationsTest, TheFileDialogSpeaksTheAppsLanguage)
{
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    struct Case
    {
        const char *table;
        bool chinese;
    };
    // Lets the app's own widget texts follow I18NDriver, while the Qt texts follow QtTranslations;
    // both are switched in each round.
    WidgetText::setLocalizer([](const QString &key) { return I18NDriver::defaultDriver().getString(key); });
    // Chinese comes twice, so the English round proves the Chinese texts are taken out again and
    // the last round that they can return.
    for (const Case c : {Case{"zh-Hans", true}, Case{"en", false}, Case{"zh-Hans", true}}) {
        SCOPED_TRACE(c.table);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.table));
        EXPECT_TRUE(QtTranslations::install(QString::fromLatin1(c.table)));
        const QStringList texts = fileDialogTexts() << ImagePicker::albumFilter();
        ASSERT_FALSE(texts.isEmpty());
        for (const QString &text : texts)
            EXPECT_EQ(text.contains(han), c.chinese) << text.toStdString();
    }
    // Translations and localizer outlast the test, so both are put back for the tests that follow.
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
        std::unique_ptr<QFileDialog> owned(AppFileDialog::create(nullptr, ImagePicker::albumFilter()));
        QFileDialog &dialog = *owned;
        // The unique_ptr owns the dialog; if closing deleted it too, it would be destroyed twice.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.setDirectory(dir.path());
        auto *model = dialog.findChild<QFileSystemModel *>();
        ASSERT_NE(model, nullptr);
        const QString photos = dir.filePath(QStringLiteral("Photos"));
        // The model reads the folder on a thread of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->index(photos, 2).data().toString().isEmpty(); }, kEventWaitMs));
        // Column 2 of QFileSystemModel is the type, after name (0) and size (1) and before the
        // date (3).
        EXPECT_EQ(model->index(photos, 2).data().toString(), QString::fromUtf8(c.folder));
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8(c.header));
        // Size, type and date show their texts whole, the name takes what is left.
        dialog.setViewMode(QFileDialog::Detail);
        // A fairly narrow width makes the columns compete for room, which is when texts would be
        // cut.
        dialog.resize(560, 360);
        dialog.show();
        // Gives the shown dialog time to lay out its columns before they are measured.
        QTest::qWait(200);
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        for (int column = 1; column <= 3; ++column) {
            SCOPED_TRACE(column);
            const int section = view->header()->sectionSize(column);
            // QTreeView makes sizeHintForColumn protected, but it is public in QAbstractItemView;
            // the call is virtual, so the tree view's own version still runs.
            EXPECT_GE(section, static_cast<QAbstractItemView *>(view)->sizeHintForColumn(column));
            const QString title = model->headerData(column, Qt::Horizontal).toString();
            // The size hint covers the rows only, so the header's title is measured separately.
            EXPECT_GE(section, view->header()->fontMetrics().horizontalAdvance(title)) << title.toStdString();
        }
        // The name column gives way to the others but must not vanish.
        EXPECT_GT(view->header()->sectionSize(0), 0);
        keepShot(&dialog, QStringLiteral("file-dialog-%1").arg(QString::fromLatin1(c.table).left(2)));
    }
    QtTranslations::install(QStringLiteral("en"));
}
