/*
 * Swaps the variable for the whole process in the constructor and undoes it in the destructor,
 * telling an unset variable from an empty one.
 */
#include "TestHome.h"

#include <QDir>

TestHome::TestHome()
    : m_previous(qgetenv("ZOVA_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("ZOVA_HOME"))
{
    qputenv("ZOVA_HOME", m_dir.path().toLocal8Bit());
}

TestHome::~TestHome()
{
    if (m_hadPrevious)
        qputenv("ZOVA_HOME", m_previous);
    else
        qunsetenv("ZOVA_HOME");
}

QString TestHome::documents() const
{
    const QString p = m_dir.path() + QStringLiteral("/Documents");
    QDir().mkpath(p);
    return p;
}
