#include "StoreProgressBanner.h"

#include "AppStyle.h"
#include "ZOVATabBarController.h"

StoreProgressBanner::StoreProgressBanner(QWidget *window) : QObject(window), m_window(window)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] { refresh(); });
}

StoreProgressBanner::~StoreProgressBanner()
{
    delete m_label.data();
}

void StoreProgressBanner::begin(const QString &text)
{
    m_text = text;
    m_elapsed.start();
    m_tick.start();
    refresh();
}

void StoreProgressBanner::end()
{
    m_tick.stop();
    m_text.clear();
    if (m_label)
        m_label->hide();
}

bool StoreProgressBanner::showing() const
{
    return m_label && m_label->isVisible();
}

QString StoreProgressBanner::text() const
{
    return m_label ? m_label->text() : QString();
}

void StoreProgressBanner::refresh()
{
    if (!m_window || m_text.isEmpty() || m_elapsed.elapsed() < 1000)
        return;
    if (!m_label) {
        m_label = new QLabel(m_window);
        m_label->setObjectName(QStringLiteral("storeProgress"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->setStyleSheet(AppStyle::resolve(
            QStringLiteral("QLabel#storeProgress { background: @raised; color: @caption; font-size: 11px; padding: 3px; }")));
    }
    m_label->setText(QStringLiteral("%1 (%2 s)").arg(m_text).arg(m_elapsed.elapsed() / 1000));
    const int height = m_label->heightForWidth(m_window->width());
    // Just above the tab bar, whose buttons stay in reach.
    m_label->setGeometry(0, m_window->height() - ZOVATabBarController::TabBarHeight - height, m_window->width(), height);
    m_label->show();
    m_label->raise();
}
