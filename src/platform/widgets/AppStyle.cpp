#include "AppStyle.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

void AppStyle::apply(QApplication &app)
{
    // Fusion draws with the palette on every desktop, so the look does not depend on the
    // user's theme.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);

    const QColor window(Window), panel(Panel), text(Text), accent(Accent);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x15, 0x17, 0x1a));
    palette.setColor(QPalette::AlternateBase, panel);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, accent);
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8f, 0x96));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, window);
    palette.setColor(QPalette::Link, accent);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x70, 0x74, 0x7a));
    app.setPalette(palette);

    // Only dialogs get rules of their own: screens draw their buttons from images.
    app.setStyleSheet(QStringLiteral(
        "QMessageBox { background-color: #2b2f34; }"
        "QMessageBox QLabel { color: #eeeeee; min-width: 220px; }"
        "QMessageBox QPushButton, QDialog QPushButton {"
        "  color: #ffffff; background-color: #3a3f45; border: 1px solid #d9a534;"
        "  border-radius: 6px; padding: 5px 18px; min-width: 60px; }"
        "QMessageBox QPushButton:pressed, QDialog QPushButton:pressed { background-color: #24282c; }"
        "QMessageBox QPushButton:focus, QDialog QPushButton:focus { border: 2px solid #d9a534; }"));
}
