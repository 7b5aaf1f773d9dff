#include "PlaceholderScreen.h"

#include "AppStyle.h"

#include "LiveSupport.h"
#include "ZOVANavigationBar.h"

PlaceholderScreen::PlaceholderScreen(const QString &titleKey, const QString &closeKey, bool tall, QWidget *parent)
    : ZOVARootController(QString(), parent), m_titleKey(titleKey), m_closeKey(closeKey), m_tall(tall)
{
}

void PlaceholderScreen::viewDidLoad()
{
    ZOVARootController::viewDidLoad();
    // A QWidget subclass needs this attribute for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PlaceholderScreen { background: %1; }").arg(AppStyle::css(AppStyle::Page)));
    // A title set before loading is kept.
    if (title().isEmpty())
        setTitle(LiveSupport::text(m_titleKey));
    navigationBar();
    initLeftButtonItem(LiveSupport::text(m_closeKey), [this] { dismissController(); });
}
