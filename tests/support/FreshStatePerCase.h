#pragma once

// Run whole in one process, each case still starts on empty settings and no documents (so
// an empty record store), as it does when ctest runs it alone: every setting is removed,
// the shared store connection closed and the documents folder removed first. Included by one source file of each test
// program that uses the record store.
#include "AppPaths.h"
#include "BaseDao.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace FreshState {

class FreshStatePerCase : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        // The first case finds the process fresh: it is left exactly as ctest runs it.
        if (!m_earlierCase) {
            m_earlierCase = true;
            return;
        }
        UserDefaults &settings = UserDefaults::standardUserDefaults();
        for (const QString &key : settings.allKeys())
            settings.remove(key);
        // Written now: a removal still pending would be applied over a file the case writes.
        settings.synchronize();
        BaseDao::closeSharedDatabase();
        // No documents folder, as in a fresh home; one left read-only is made writable first.
        const QString documents = QDir(AppPaths::home()).filePath(QStringLiteral("Documents"));
        QFile::setPermissions(documents, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(documents).isDir())
            QDir(documents).removeRecursively();
        else
            QFile::remove(documents);
    }
    bool m_earlierCase = false;
};

inline const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStatePerCase);
    return true;
}();

} // namespace FreshState
