/*
 * Keeps a line with a text and the seconds passed on a window while work runs. Starting stores the
 * text and sets off a clock and a one-second tick; each tick refreshes the label, which is made on
 * first need and reused by later runs. Ending stops the tick and hides the line again.
 */
#include "StoreProgressBanner.h"

#include "AppStyle.h"
#include "I18NDriver.h"

#include <QMainWindow>
#include <QStatusBar>

StoreProgressBanner::StoreProgressBanner(QWidget *window) : QObject(window), m_window(window)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] { refresh(); });
}

StoreProgressBanner::~StoreProgressBanner()
{
    // The label is a child of the window or its status bar, not of this object. The QPointer is
    // null if the window has deleted it first, and deleting null does nothing.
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
    // m_label is tested before statusBar() is called, because that call creates a bar on a window
    // that has none.
    if (auto *main = qobject_cast<QMainWindow *>(m_window.data()); main && m_label
        && m_label->parentWidget() == main->statusBar())
        main->statusBar()->hide();
}

bool StoreProgressBanner::showing() const
{
    return m_label && m_label->isVisible();
}

QString StoreProgressBanner::text() const
{
    return m_label ? m_label->text() : QString();
}

QString StoreProgressBanner::withSeconds(const QString &text, qint64 seconds)
{
    QString format = I18NDriver::defaultDriver().getString(QStringLiteral("Store_Progress_Seconds"));
    // A translation without both places falls back to the plain form: "Checking" and 12 give
    // "Checking (12 s)".
    if (!format.contains(QLatin1String("%1")) || !format.contains(QLatin1String("%2")))
        format = QStringLiteral("%1 (%2 s)");
    return format.arg(text, QString::number(seconds));
}

void StoreProgressBanner::refresh()
{
    // The call from begin() comes just after the clock started and returns here; the first tick
    // that finds a full second passed makes the label.
    if (!m_window || m_text.isEmpty() || m_elapsed.elapsed() < 1000)
        return;
    auto *main = qobject_cast<QMainWindow *>(m_window.data());
    if (!m_label) {
        // Below the screens on a main window, which grows by the line: it covers no control.
        QWidget *host = main ? static_cast<QWidget *>(main->statusBar()) : m_window.data();
        m_label = new QLabel(host);
        m_label->setObjectName(QStringLiteral("storeProgress"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->setStyleSheet(AppStyle::resolve(
            QStringLiteral("QLabel#storeProgress { background: @raised; color: @caption; font-size: 11px; padding: 3px; }")));
        if (main) {
            QStatusBar *bar = main->statusBar();
            bar->setSizeGripEnabled(false);
            bar->setContentsMargins(0, 0, 0, 0);
            bar->setStyleSheet(AppStyle::resolve(QStringLiteral("QStatusBar { background: @raised; } QStatusBar::item { border: none; }")));
            bar->addWidget(m_label, 1);
        }
    }
    m_label->setText(withSeconds(m_text, m_elapsed.elapsed() / 1000));
    if (main) {
        main->statusBar()->show();
        m_label->show();
        return;
    }
    // Any other window: along its foot, the last resort.
    const int height = m_label->heightForWidth(m_window->width());
    // Placed anew at each tick, so the line follows a resized window; the height is what the
    // wrapped text needs at the present width.
    m_label->setGeometry(0, m_window->height() - height, m_window->width(), height);
    m_label->show();
    m_label->raise();
}
