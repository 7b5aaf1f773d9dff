#pragma once

#include <QImage>

#include <functional>
#include <optional>

class QWidget;

// Picks one photo: the album is a file dialog over the usual image types; the camera is
// the first video input with a capture button, offered only when the system lists one
// (otherwise nothing is shown and the completion never runs). The picked image is used as
// it is. Tests answer through a hook instead of any dialog.
class ImagePicker
{
public:
    enum class Source { Camera, PhotoLibrary };
    // Called once with the picked image; never for a cancelled pick.
    using Completion = std::function<void(const QImage &image)>;
    // Answers a pick: an image, or none for a cancelled picker.
    using Hook = std::function<std::optional<QImage>(Source source)>;

    static void setHook(Hook hook);
    // Overrides whether a camera is listed (tests); none restores the system's answer.
    static void setCameraAvailable(std::optional<bool> available);

    static bool isSourceTypeAvailable(Source source);
    // Shows the picker for `source` over `parent`; false when nothing was shown.
    static bool pick(QWidget *parent, Source source, Completion completion);
    // The album dialog's name filter.
    static QString albumFilter();
};
