#pragma once

#include "WBEngineClient.h"
#include "WBEngineDelegate.h"
#include "WBSendViewDelegate.h"
#include "WeakDelegate.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
#include <QMessageBox>
class QPushButton;
class QTextEdit;

// A compose panel floating over the whole window: a text of at most 140 weighted units, an
// optional picture, and Send through the panel's own engine. It does not hide itself after a
// send; its delegate decides.
class WBSendView : public QWidget, public WBEngineDelegate
{
    Q_OBJECT
public:
    WBSendView(const QString &appKey, const QString &appSecret, const QString &text, const QImage &image,
               QWidget *window = nullptr);
    ~WBSendView() override;

    void setDelegate(WBSendViewDelegate *delegate) { m_delegate = delegate; }
    WBEngineClient *engine() const { return m_engine.get(); }
    QString contentText() const { return m_contentText; }
    QImage contentImage() const { return m_contentImage; }

    void show(bool animated);
    // Takes the panel off the window and deletes it later.
    void hide(bool animated);

    void onSendButtonTouched();
    void onCloseButtonTouched() { hide(true); }
    void onClearTextButtonTouched();
    void onClearImageButtonTouched();
    void textViewDidChange();
    // The on-screen keyboard (tablets) moves the panel out of its way.
    void keyboardWillShow();
    void keyboardWillHide();
    bool isKeyboardShowing() const { return m_isKeyboardShowing; }

    // WBEngineDelegate
    void engineRequestDidSucceedWithResult(WBEngine *engine, const JsonValue &result) override;
    void engineRequestDidFailWithError(WBEngine *engine, const ShareError &error) override;
    void engineNotAuthorized(WBEngine *engine) override;
    void engineAuthorizeExpired(WBEngine *engine) override;

    // Its widgets, for tests and screenshots.
    QWidget *panelView() const { return m_panelView; }
    QPushButton *closeButton() const { return m_closeButton; }
    QPushButton *sendButton() const { return m_sendButton; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QTextEdit *contentTextView() const { return m_contentTextView; }
    QLabel *wordCountLabel() const { return m_wordCountLabel; }
    QPushButton *clearTextButton() const { return m_clearTextButton; }
    QLabel *contentImageView() const { return m_contentImageView; }
    QPushButton *clearImageButton() const { return m_clearImageButton; }
    QMessageBox *emptyTextAlert() const { return m_emptyTextAlert; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildViews();
    void sizeToFitOrientation();

    QString m_contentText;
    QImage m_contentImage;
    std::unique_ptr<WBEngineClient> m_engine;
    WeakDelegate<WBSendViewDelegate> m_delegate;
    QPointer<QWidget> m_window;
    bool m_isKeyboardShowing = false;
    bool m_backdrop = false;
    bool m_hidden = false;
    int m_previousOrientation = -1;

    QWidget *m_wholeView = nullptr;
    QWidget *m_panelView = nullptr;
    QLabel *m_panelImageView = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_sendButton = nullptr;
    QTextEdit *m_contentTextView = nullptr;
    QLabel *m_wordCountLabel = nullptr;
    QPushButton *m_clearTextButton = nullptr;
    QLabel *m_contentImageView = nullptr;
    QPushButton *m_clearImageButton = nullptr;
    QPointer<QMessageBox> m_emptyTextAlert;
};
