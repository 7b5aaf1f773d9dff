#pragma once

#include "ZOVARootController.h"

// What a tab or the settings entry shows while its own screen is not in the build: the
// shared navigation bar with the localised title and one left button that closes what was
// presented (the tab container or the settings screen), over an empty body.
class PlaceholderScreen : public ZOVARootController
{
    Q_OBJECT
public:
    // `tall`: opened for a 568-point screen (kept for the screen that replaces it).
    PlaceholderScreen(const QString &titleKey, const QString &closeKey, bool tall, QWidget *parent = nullptr);

    QString titleKey() const { return m_titleKey; }
    bool isTall() const { return m_tall; }

    void viewDidLoad() override;

private:
    QString m_titleKey;
    QString m_closeKey;
    bool m_tall;
};
