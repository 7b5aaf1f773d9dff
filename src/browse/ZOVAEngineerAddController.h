#pragma once

#include "ZOVARootController.h"

#include <QImage>

class ImageButton;
class QLabel;
class QLineEdit;
class UIPlaceHolderTextView;

// The new project form: a name of 1 to 8 characters, an optional introduction and an
// optional photo from the camera or the album. Done stores the photo (at most 320 wide)
// and the project (on the store's worker), and once the store has answered starts a cloud
// backup while the switch is on and goes back; a project the store refuses keeps the form
// open with a warning.
class ZOVAEngineerAddController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAEngineerAddController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // What the person can do (also driven by tests).
    void backToPrevious();
    void doneButtonAction();
    void addPhotoButtonAction();
    // Sheet position 0 camera, 1 album; the cancel position does nothing.
    void actionSheetClickedButtonAtIndex(int index);

    QLineEdit *nameTextField() const { return m_nameTextField; }
    UIPlaceHolderTextView *engineerIntroTextView() const { return m_engineerIntroTextView; }
    ImageButton *addPhotoButton() const { return m_addPhotoButton; }
    QImage engineerImage() const { return m_engineerImage; }

private:
    void didPick(const QImage &image);

    QWidget *m_addEngineerView = nullptr;
    QLabel *m_nameTitleTextField = nullptr;
    QLineEdit *m_nameTextField = nullptr;
    QLabel *m_introTitle = nullptr;
    UIPlaceHolderTextView *m_engineerIntroTextView = nullptr;
    ImageButton *m_addPhotoButton = nullptr;
    QImage m_engineerImage;
    bool m_saving = false;
};
