#pragma once

#include "FadingCover.h"

class ImageButton;
class QLabel;
class QLineEdit;
class QPushButton;
class UIPlaceHolderTextView;

// The new project record panel's view: a full cover over the tab container with the
// record's name, note and photo and the cancel and save buttons. It holds no rule; the
// project's detail screen fills it and answers its buttons.
class ZOVAEngineerRecordPanel : public FadingCover
{
    Q_OBJECT
public:
    explicit ZOVAEngineerRecordPanel(QWidget *cover);

    QWidget *addEngContainView = nullptr;
    QLabel *addEngReTitleView = nullptr;
    QLabel *addEngReNameTitleView = nullptr;
    QLineEdit *newRecordNameTextField = nullptr;
    UIPlaceHolderTextView *newRecordIntroductionView = nullptr;
    ImageButton *addEngRecImageBtn = nullptr;
    QPushButton *addEngCancelButton = nullptr;
    QPushButton *addEngReSaveButton = nullptr;

    // Fades in (0.3 s) over the whole cover; closing fades out and hides.
    void open();
    void close();
    // The photo button's look without a photo.
    void resetPhotoButton();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The content moves up while a field is edited with an on-screen keyboard up, back
    // down when editing ends or the keyboard goes.
    void placeContent(bool editing);
};
