/*
 * Shows the form for a new project and turns its content into a stored one. viewDidLoad builds the
 * fields; a picked photo comes back through didPick, which keeps the full image in m_engineerImage
 * and only previews it on the button. doneButtonAction checks the name, builds the project model,
 * saves the photo on the calling thread and then adds the project on the store's worker. m_saving
 * spans the time between that request and its answer, and after Done the form closes only once the
 * store has accepted the project.
 */
#include "ZOVAEngineerAddController.h"

#include "AppStyle.h"
#include "BrowseText.h"
#include "ImageButton.h"
#include "ImageLocalManager.h"
#include "Logging.h"
#include "NameField.h"
#include "PhotoChoice.h"
#include "LiveSupport.h"
#include "ProjectRules.h"
#include "ReturnEndsEditing.h"
#include "SettingManager.h"
#include "TaskRunner.h"
#include "UIPlaceHolderTextView.h"
#include "ZOVADBManager.h"
#include "ZOVANavigationBar.h"

#include <QLabel>
#include <QLineEdit>

namespace {
// Scoped to the field's own class, so the hint label inside a text view keeps no frame.
QString fieldStyle(const char *type)
{
    return QString::fromLatin1(type)
           + AppStyle::resolve(QStringLiteral(" { background: @row; color: @text; border: 1px solid @line; border-radius: 6px;"
                            " padding: 4px 8px; font-size: 15px; }"));
}

QLabel *caption(const QString &text, QWidget *parent, const QRect &frame)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(frame);
    l->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @caption; font-size: 13px; font-weight: bold;")));
    return l;
}
} // namespace

ZOVAEngineerAddController::ZOVAEngineerAddController(QWidget *parent)
    : ZOVARootController(QStringLiteral("ZOVAEngineerAddController"), parent)
{
}

bool ZOVAEngineerAddController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1;
}

void ZOVAEngineerAddController::viewDidLoad()
{
    setObjectName(QStringLiteral("newProjectScreen"));
    setStyleSheet(AppStyle::resolve(QStringLiteral("ZOVAEngineerAddController { background: @page; }")));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    initLeftButtonItem(localized("Cancel_Title"), [this] { backToPrevious(); });
    initRightButtonItem(localized("Done_Title"), [this] { doneButtonAction(); });
    navigationBar()->setGeometry(0, 0, 320, ZOVANavigationBar::Height);
    navigationBar()->setTitle(title());

    // Below the navigation bar.
    m_addEngineerView = new QWidget(this);
    // The frames below are relative to this view, so they need no bar height: the name field at y
    // 40 sits 40 below the bar, and the introduction box ends at 230 + 150 = 380 of the 420.
    m_addEngineerView->setGeometry(0, ZOVANavigationBar::Height, 320, 420);
    m_nameTitleTextField = caption(localized("Name_Label"), m_addEngineerView, QRect(20, 18, 280, 18));
    m_nameTextField = new QLineEdit(m_addEngineerView);
    m_nameTextField->setObjectName(QStringLiteral("nameTextField"));
    m_nameTextField->setGeometry(20, 40, 280, 36);
    NameField::limit(m_nameTextField);
    m_nameTextField->setPlaceholderText(localized("Name_Place_Holder"));
    m_nameTextField->setStyleSheet(fieldStyle("QLineEdit"));
    connect(m_nameTextField, &QLineEdit::returnPressed, m_nameTextField, &QWidget::clearFocus);

    m_addPhotoButton = new ImageButton(m_addEngineerView);
    m_addPhotoButton->setObjectName(QStringLiteral("addPhotoButton"));
    m_addPhotoButton->setGeometry(20, 92, 100, 100);
    m_addPhotoButton->setBackgroundImage(LiveSupport::image(QStringLiteral("Engineer_Add_Button_Img")));
    connect(m_addPhotoButton, &ImageButton::clicked, this, [this] { addPhotoButtonAction(); });

    m_introTitle = caption(localized("Project_Intro_Title"), m_addEngineerView, QRect(20, 208, 280, 18));
    m_engineerIntroTextView = new UIPlaceHolderTextView(m_addEngineerView);
    m_engineerIntroTextView->setObjectName(QStringLiteral("engineerIntroTextView"));
    m_engineerIntroTextView->setGeometry(20, 230, 280, 150);
    // Both rules go in one string because a second setStyleSheet call would replace the first.
    m_engineerIntroTextView->setStyleSheet(fieldStyle("QTextEdit")
                                           + AppStyle::resolve(QStringLiteral(" QLabel { font-size: 15px; color: @faint; }")));
    m_engineerIntroTextView->setPlaceholder(localized("Main_Msg_Add_Content"));
    ReturnEndsEditing::install(m_engineerIntroTextView);
}

void ZOVAEngineerAddController::backToPrevious()
{
    popViewController();
}

void ZOVAEngineerAddController::addPhotoButtonAction()
{
    PhotoChoice::ask(this, 0, [this](const QImage &image) { didPick(image); });
}

void ZOVAEngineerAddController::actionSheetClickedButtonAtIndex(int index)
{
    PhotoChoice::choose(this, index, [this](const QImage &image) { didPick(image); });
}

void ZOVAEngineerAddController::didPick(const QImage &image)
{
    // A second pick replaces the first.
    m_engineerImage = image;
    // The preview is made at twice the button's size, 200 by 200 for the 100 by 100 button, while
    // Done works from the full m_engineerImage.
    m_addPhotoButton->setBackgroundImage(
        QPixmap::fromImage(ImageLocalManager::scalImage(image, m_addPhotoButton->size() * 2)));
}

void ZOVAEngineerAddController::doneButtonAction()
{
    if (m_saving)
        return;
    const QString name = m_nameTextField->text();
    // nameProblem returns the key of a message, or an empty string for an acceptable name; on a
    // problem the form stays open with what was typed.
    if (const QString problem = ProjectRules::nameProblem(name); !problem.isEmpty()) {
        Alert::alert(localized("Warning_Title"), I18NDriver::defaultDriver().getString(problem), localized("Ok_Title"));
        return;
    }
    const ZOVAEngineerModel project = ProjectRules::newProject(
        name, m_engineerIntroTextView->text(), m_engineerIntroTextView->placeholder(),
        ProjectRules::storedTime(ProjectRules::now()));
    // Without a pick the image is null and nothing is written. A photo that fails to save is only
    // logged, and the project is still added. newProject has to fill engineerPicture, which serves
    // as the photo's key here.
    if (!m_engineerImage.isNull()
        && !ImageLocalManager::SaveImageToLocal(ProjectRules::scaledPhoto(m_engineerImage), *project.engineerPicture))
        qCWarning(lcBrowse, "Projects: the photo of %s could not be stored", qPrintable(name));
    // One store at a time: a second Done while the store answers would add the project twice.
    m_saving = true;
    // The model is copied into the job because it runs on the store's worker. A result of 0 or
    // more counts as stored, a negative one as a refusal.
    TaskRunner::call<bool>(
        this, [project](ZOVADBManager &db) { return db.addEngineerWithModel(project) >= 0; },
        [this](bool stored) {
            // Cleared before the result is looked at, so that Done works again after a refused
            // store.
            m_saving = false;
            if (!stored) {
                Alert::alert(localized("Warning_Title"), localized("Main_Save_Failed"), localized("Ok_Title"));
                return;
            }
            if (SettingManager::iCloudTurnOn())
                icloudBackupInBackground();
            popViewController();
        });
}
