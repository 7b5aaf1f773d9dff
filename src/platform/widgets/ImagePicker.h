#pragma once

#include "PhotoSize.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Picks one photo: the album is a file dialog over the usual image types; the camera is
// the first video input with a capture button, offered only when the system lists one
// (otherwise nothing is shown and the completion never runs). A picked file is decoded at
// the kept size (PhotoSize); a file that is no picture, cannot be read or holds an
// incomplete picture (a JPEG cut short, which decodes with a grey bottom) is refused through
// its own callback. Tests answer through a hook instead of any dialog.
class ImagePicker
{
public:
    enum class Source { Camera, PhotoLibrary };
    enum class Refusal { NotAPicture, Unreadable, Incomplete };
    static constexpr int LargestSide = PhotoSize::LargestSide;

    // Called once with the picked image; never for a cancelled pick.
    using Completion = std::function<void(const QImage &image)>;
    // Called once when the picked file gives no image.
    using Refused = std::function<void(Refusal refusal, const QString &path)>;
    // Answers a pick: an image, or none for a cancelled picker.
    using Hook = std::function<std::optional<QImage>(Source source)>;
    // Answers an album pick with a file, read as one chosen in the dialog; none cancels.
    using FileHook = std::function<std::optional<QString>(Source source)>;

    static void setHook(Hook hook);
    static void setFileHook(FileHook hook);
    // Overrides whether a camera is listed (tests); none restores the system's answer.
    static void setCameraAvailable(std::optional<bool> available);

    static bool isSourceTypeAvailable(Source source);
    // Shows the picker for `source` over `parent`; false when nothing was shown.
    static bool pick(QWidget *parent, Source source, Completion completion, Refused refused = {});
    // The album dialog's name filter.
    static QString albumFilter();

    // The picture in a file, at most largestSide on its long side; or why there is none.
    struct FileImage
    {
        QImage image;
        std::optional<Refusal> refusal;
    };
    static FileImage readFile(const QString &path, int largestSide = LargestSide);
};
