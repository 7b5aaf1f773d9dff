/*
 * Builds the new-record form at fixed positions in a 300 by 270 box and moves that box up while
 * one of its two text fields is edited. Focus events, the Return key and changes of the on-screen
 * keyboard all end in placeContent, which sets the place anew each time, so repeated calls do not
 * add up. The three buttons are not connected here; the panel only shows them.
 */
#include "ZOVAEngineerRecordPanel.h"

#include "AppStyle.h"
#include "BrowseText.h"
#include "ImageButton.h"
#include "LiveSupport.h"
#include "NameField.h"
#include "OnScreenKeyboard.h"
#include "ReturnEndsEditing.h"
#include "UIPlaceHolderTextView.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {
// Scoped to the field's own class, so the hint label inside the note view keeps no frame.
QString fieldStyle(const char *type)
{
    // `type` becomes the selector in front of the first brace, so it has to be a Qt class name
    // such as "QLineEdit".
    return QString::fromLatin1(type)
           + AppStyle::resolve(QStringLiteral(" { background: @page; color: @text; border: 1px solid @line; border-radius: 6px;"
                            " padding: 3px 6px; font-size: 14px; } QLabel { font-size: 14px; color: @faint; }"));
}

QPushButton *button(const QString &title, QWidget *parent, const QRect &frame, bool primary)
{
    auto *b = new QPushButton(title, parent);
    b->setGeometry(frame);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(primary ? AppStyle::resolve(QStringLiteral("QPushButton { background: @accent; color: @onAccent; border: none;"
                                              " border-radius: 8px; font-size: 15px; font-weight: bold; }"
                                              "QPushButton:pressed { background: @accentPressed; }"))
                             : AppStyle::resolve(QStringLiteral("QPushButton { background: @button; color: @text; border: none;"
                                              " border-radius: 8px; font-size: 15px; }"
                                              "QPushButton:pressed { background: @buttonPressed; }")));
    return b;
}
} // namespace

ZOVAEngineerRecordPanel::ZOVAEngineerRecordPanel(QWidget *cover)
    : FadingCover(cover)
{
    setObjectName(QStringLiteral("addEngRecoView"));

    addEngContainView = new QWidget(this);
    addEngContainView->setObjectName(QStringLiteral("addEngContainView"));
    // The rule selects the box by its object name, so its border and rounded corners do not pass
    // on to the child widgets.
    addEngContainView->setStyleSheet(AppStyle::resolve(QStringLiteral(
        "QWidget#addEngContainView { background: @row; border: 1px solid @line; border-radius: 12px; }")));
    addEngContainView->setAttribute(Qt::WA_StyledBackground);
    // This works before the fields exist because placeContent touches only the box.
    placeContent(false);

    addEngReTitleView = new QLabel(localized("MAIN_ADD_VIEW_TITLE"), addEngContainView);
    addEngReTitleView->setGeometry(0, 12, 300, 24);
    addEngReTitleView->setAlignment(Qt::AlignCenter);
    addEngReTitleView->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @text; font-size: 17px; font-weight: bold;")));
    addEngReNameTitleView = new QLabel(localized("MAIN_ADD_VIEW_NAME"), addEngContainView);
    addEngReNameTitleView->setGeometry(16, 48, 60, 30);
    addEngReNameTitleView->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @caption; font-size: 14px; font-weight: bold;")));
    newRecordNameTextField = new QLineEdit(addEngContainView);
    newRecordNameTextField->setObjectName(QStringLiteral("newRecordNameTextField"));
    newRecordNameTextField->setGeometry(76, 48, 208, 30);
    NameField::limit(newRecordNameTextField);
    newRecordNameTextField->setPlaceholderText(localized("Main_record_name"));
    newRecordNameTextField->setStyleSheet(fieldStyle("QLineEdit"));
    newRecordIntroductionView = new UIPlaceHolderTextView(addEngContainView);
    newRecordIntroductionView->setObjectName(QStringLiteral("newRecordIntroductionView"));
    newRecordIntroductionView->setGeometry(16, 88, 180, 112);
    newRecordIntroductionView->setStyleSheet(fieldStyle("QTextEdit"));
    newRecordIntroductionView->setPlaceholder(localized("Main_Msg_Add_Content"));
    addEngRecImageBtn = new ImageButton(addEngContainView);
    addEngRecImageBtn->setObjectName(QStringLiteral("addEngRecImageBtn"));
    addEngRecImageBtn->setGeometry(204, 88, 80, 80);
    resetPhotoButton();
    // The rows share a margin of 16: the buttons run from 16 to 144 and from 156 to 284, which
    // leaves 16 of the box's 300 on the right.
    addEngCancelButton = button(localized("MAIN_ADD_VIEW_CANCEL"), addEngContainView, QRect(16, 214, 128, 40), false);
    addEngReSaveButton = button(localized("MAIN_ADD_VIEW_ADD"), addEngContainView, QRect(156, 214, 128, 40), true);

    connect(newRecordNameTextField, &QLineEdit::returnPressed, this, [this] {
        newRecordNameTextField->clearFocus();
        placeContent(false);
    });
    ReturnEndsEditing::install(newRecordIntroductionView);
    newRecordNameTextField->installEventFilter(this);
    newRecordIntroductionView->installEventFilter(this);
    // A field can gain focus before the keyboard is up, so the place is worked out again from the
    // present focus whenever the keyboard comes or goes. Passing `this` as context ends the
    // connection with the panel, since the keyboard object is shared.
    connect(&OnScreenKeyboard::instance(), &OnScreenKeyboard::visibleChanged, this,
            [this] { placeContent(newRecordNameTextField->hasFocus() || newRecordIntroductionView->hasFocus()); });
}

void ZOVAEngineerRecordPanel::placeContent(bool editing)
{
    // The top edge is 60 less whatever shiftFor returns: a result of 50 puts it at 10, a result of
    // 0 leaves it at 60.
    addEngContainView->setGeometry(10, 60 - OnScreenKeyboard::instance().shiftFor(editing, 50), 300, 270);
}

void ZOVAEngineerRecordPanel::resetPhotoButton()
{
    addEngRecImageBtn->setBackgroundImage(LiveSupport::image(QStringLiteral("Engineer_Add_Button_Img")));
}

void ZOVAEngineerRecordPanel::open()
{
    fadeIn(parentWidget());
}

void ZOVAEngineerRecordPanel::close()
{
    // Focus goes first, so neither field takes typing during the fade. If neither had focus, no
    // FocusOut comes, and the direct placeContent call still leaves the box at its resting place
    // for the next opening.
    newRecordNameTextField->clearFocus();
    newRecordIntroductionView->clearFocus();
    placeContent(false);
    fadeOut();
}

bool ZOVAEngineerRecordPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The base class handles events of the parent widget; what remains comes from the two text
    // fields.
    if (watched == parentWidget())
        return FadingCover::eventFilter(watched, event);
    // Qt switches the focus widget before it sends FocusOut to the old one. Going from the name to
    // the note therefore finds the note focused, and the box stays up instead of dropping and
    // rising again.
    if (event->type() == QEvent::FocusIn)
        placeContent(true);
    else if (event->type() == QEvent::FocusOut && !newRecordNameTextField->hasFocus()
             && !newRecordIntroductionView->hasFocus())
        placeContent(false);
    // The event is only observed; returning true would keep the fields from handling their own
    // focus changes.
    return false;
}

void ZOVAEngineerRecordPanel::paintEvent(QPaintEvent *)
{
    // The box is a child widget, so it is drawn after this fill and on top of it.
    QPainter(this).fillRect(rect(), AppStyle::color(AppStyle::ScrimDark));
}
