#pragma once

// Run whole in one process, each case still starts on an empty record store, as it does
// when ctest runs it alone: the shared connection is closed and the file removed first.
// Included by one source file of each test program that uses the record store.
#include "AppPaths.h"
#include "BaseDao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace FreshStore {

class FreshStorePerCase : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        BaseDao::closeSharedDatabase();
        // The documents folder is not made here: a case may want something else in its place.
        const QString documents = QDir(AppPaths::home()).filePath(QStringLiteral("Documents"));
        if (!QFileInfo(documents).isDir())
            return;
        // A case may leave a folder, or a read-only file, where the store belongs.
        QFile::setPermissions(documents, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString path = QDir(documents).filePath(QStringLiteral("sample.sqlite"));
        for (const QString &file : {path, path + QStringLiteral("-journal")}) {
            if (QFileInfo(file).isDir())
                QDir(file).removeRecursively();
            else
                QFile::remove(file);
        }
    }
};

inline const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStorePerCase);
    return true;
}();

} // namespace FreshStore
