#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points $ZOVA_HOME at a fresh temporary folder for its lifetime and restores the old value.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    QString documents() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
