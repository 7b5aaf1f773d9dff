#pragma once

#include <QLabel>

// What a web panel shows in place of a page that did not load: the text, centred and wrapped,
// dark on the white the service's pages use. Hidden until shown over the page.
class PageFailureView : public QLabel
{
public:
    PageFailureView(const QString &text, QWidget *parent);
    // Over `page`, in its place.
    void showOver(const QWidget *page);
};
