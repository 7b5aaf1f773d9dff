/*
 * Gets one picture from a camera or a file and hands it to a callback. pick() checks that the
 * source exists, then lets the image hook, the file hook, the camera dialog or the file dialog
 * answer, in that order. Paths from the file hook and the file dialog both go through takeFile()
 * and readFile(), so they are decoded and refused alike, while pictures from the camera and the
 * image hook are passed on as they come. The hooks and the camera override are shared by the whole
 * process and stay set until replaced.
 */
#include "ImagePicker.h"

#include "AppFileDialog.h"
#include "WidgetText.h"

#include "AppStyle.h"
#include "JpegEnd.h"

#include <QCamera>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

Q_LOGGING_CATEGORY(lcPicker, "zova.platform.picker", QtInfoMsg)

namespace {
ImagePicker::Hook &hook()
{
    static ImagePicker::Hook h;
    return h;
}

ImagePicker::FileHook &fileHook()
{
    static ImagePicker::FileHook h;
    return h;
}

// Hands a chosen file's picture to the completion, or tells why there is none.
void takeFile(const QString &path, const ImagePicker::Completion &completion, const ImagePicker::Refused &refused)
{
    ImagePicker::FileImage read = ImagePicker::readFile(path);
    if (read.refusal) {
        // Both callbacks are optional; a refusal without a handler is only logged, by readFile().
        if (refused)
            refused(*read.refusal, path);
        return;
    }
    if (completion)
        completion(read.image);
}

// Three answers: true or false replaces the system's camera list, none leaves it in charge.
std::optional<bool> &cameraOverride()
{
    static std::optional<bool> v;
    return v;
}

// A live view of the first camera with one capture button; closes itself after a capture.
class CameraDialog : public QDialog
{
public:
    CameraDialog(QWidget *parent, ImagePicker::Completion completion)
        : QDialog(parent), m_completion(std::move(completion))
    {
        setWindowTitle(WidgetText::text("Camera_Title", "Camera"));
        // pick() keeps no pointer to the dialog, so closing it, by a capture, Cancel or the
        // window's own button, has to free it together with the camera.
        setAttribute(Qt::WA_DeleteOnClose);
        m_view = new QLabel(this);
        m_view->setMinimumSize(300, 225);
        m_view->setAlignment(Qt::AlignCenter);
        m_view->setStyleSheet(QStringLiteral("background: %1;").arg(AppStyle::css(AppStyle::PhotoBack)));
        auto *capture = new QPushButton(WidgetText::text("Camera_Capture", "Capture"), this);
        auto *cancel = new QPushButton(WidgetText::text("Cancel_Title", "Cancel"), this);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(cancel);
        buttons->addStretch();
        buttons->addWidget(capture);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_view);
        layout->addLayout(buttons);

        m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        m_capture = new QImageCapture(this);
        m_sink = new QVideoSink(this);
        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        m_session.setVideoSink(m_sink);
        // Each frame is scaled to the label with its proportions kept: 640 by 480 fills the
        // minimum 300 by 225 exactly. A frame that gives no image is skipped and the last one
        // stays in view.
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
            if (!image.isNull())
                m_view->setPixmap(QPixmap::fromImage(image.scaled(m_view->size(), Qt::KeepAspectRatio)));
        });
        connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
            if (m_completion && !image.isNull())
                m_completion(image);
            // Dropped after its one chance to run, so a second capture that arrives while the
            // dialog closes is not delivered.
            m_completion = {};
            accept();
        });
        // A failed capture is only logged: the dialog stays open for another try or for Cancel.
        connect(m_capture, &QImageCapture::errorOccurred, this,
                [](int, QImageCapture::Error, const QString &message) { qCWarning(lcPicker) << "capture failed:" << message; });
        connect(capture, &QPushButton::clicked, m_capture, [this] { m_capture->capture(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        m_camera->start();
    }

private:
    ImagePicker::Completion m_completion;
    QLabel *m_view;
    QCamera *m_camera;
    QImageCapture *m_capture;
    QVideoSink *m_sink;
    QMediaCaptureSession m_session;
};
} // namespace

void ImagePicker::setHook(Hook h)
{
    hook() = std::move(h);
}

void ImagePicker::setFileHook(FileHook h)
{
    fileHook() = std::move(h);
}

void ImagePicker::setCameraAvailable(std::optional<bool> available)
{
    cameraOverride() = available;
}

bool ImagePicker::isSourceTypeAvailable(Source source)
{
    // Answered before the override is looked at, so the override cannot switch the album off.
    if (source == Source::PhotoLibrary)
        return true;
    if (cameraOverride())
        return *cameraOverride();
    return !QMediaDevices::videoInputs().isEmpty();
}

// Built from the formats Qt can read here, the same ones readFile() decodes with: for jpg and png
// the untranslated filter is "Images (*.jpg *.png)".
QString ImagePicker::albumFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return WidgetText::text("Photo_Filter", "Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool ImagePicker::pick(QWidget *parent, Source source, Completion completion, Refused refused)
{
    // Without a camera nothing is shown and nothing is said.
    if (!isSourceTypeAvailable(source))
        return false;
    if (hook()) {
        // An answer of none stands for a cancelled pick: the completion does not run, yet the
        // result is true, as it is for a dialog that the person closes.
        if (std::optional<QImage> image = hook()(source); image && completion)
            completion(*image);
        return true;
    }
    if (fileHook()) {
        if (const std::optional<QString> path = fileHook()(source))
            takeFile(*path, completion, refused);
        return true;
    }
    if (source == Source::Camera) {
        // The dialog takes over the completion. `refused` is not passed on, since a capture has no
        // file to refuse.
        auto *dialog = new CameraDialog(parent ? parent->window() : nullptr, std::move(completion));
        dialog->open();
        return true;
    }
    QFileDialog *dialog = AppFileDialog::create(parent ? parent->window() : nullptr, albumFilter());
    // open() returns at once, so the lambda holds copies of both callbacks. A cancelled dialog
    // emits no fileSelected, and then neither of them runs.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [completion, refused](const QString &path) { takeFile(path, completion, refused); });
    dialog->open();
    return true;
}

ImagePicker::FileImage ImagePicker::readFile(const QString &path, int largestSide)
{
    QImageReader reader(path);
    // Decoded at the kept size: the reader scales while decoding, within Qt's allocation
    // limit, where a full-size decode of a large photo is refused.
    if (const QSize size = reader.size(), kept = PhotoSize::kept(size, largestSide); kept != size)
        reader.setScaledSize(kept);
    QImage image = reader.read();
    // A file that was cut short can decode without an error from the reader, so its end is checked
    // separately, and the partial picture is dropped.
    if (!image.isNull() && !JpegEnd::reachedInFile(path)) {
        qCWarning(lcPicker).noquote() << "picture incomplete (the file ends before the picture does):" << path;
        return {QImage(), Refusal::Incomplete};
    }
    if (!image.isNull())
        return {image, std::nullopt};
    // Only a format that Qt does not recognise counts as NotAPicture; any other reader error, such
    // as a missing file, is Unreadable.
    const Refusal refusal =
        reader.error() == QImageReader::UnsupportedFormatError ? Refusal::NotAPicture : Refusal::Unreadable;
    qCWarning(lcPicker).noquote() << (refusal == Refusal::NotAPicture ? "not a picture:" : "picture not readable:")
                                  << path << "-" << reader.errorString();
    return {QImage(), refusal};
}
