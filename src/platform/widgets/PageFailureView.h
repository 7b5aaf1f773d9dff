#pragma once

#include <QLabel>

// What a web panel shows in place of a page that did not load: the text, centred and wrapped,
// in the app's dark look (light text on its page colour). Hidden until shown over the page.
class PageFailureView : public QLabel
{
public:
    PageFailureView(const QString &text, QWidget *parent);
    // Over `page`, in its place.
    void showOver(const QWidget *page);
};
