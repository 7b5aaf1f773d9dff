/*
 * Leads from a sheet to a picked image in two asynchronous steps: ask shows the sheet, its answer
 * goes to choose, and the picker then ends either in the caller's callback or in tellRefused. Each
 * step holds the screen through a QPointer, which turns null when the widget is destroyed, so a
 * late answer is dropped.
 */
#include "PhotoChoice.h"

#include "ActionSheet.h"
#include "Alert.h"
#include "AlertText.h"
#include "BrowseText.h"
#include "ImagePicker.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

void PhotoChoice::ask(QWidget *screen, int tag, Picked picked)
{
    ActionSheet::Request request;
    request.tag = tag;
    request.cancelButtonTitle = localized("Cancel_Title");
    // The order of these titles is the index that choose receives: 0 camera, 1 album.
    request.otherButtonTitles = {localized("From_Camera_Title"), localized("From_Photo_Album_Title")};
    ActionSheet::showInView(screen, request, [guard = QPointer(screen), picked](const ActionSheet::Request &, int index) {
        if (guard)
            choose(guard, index, picked);
    });
}

void PhotoChoice::choose(QWidget *screen, int index, Picked picked)
{
    if (index != 0 && index != 1)
        return;
    const auto source = index == 0 ? ImagePicker::Source::Camera : ImagePicker::Source::PhotoLibrary;
    ImagePicker::pick(
        screen, source,
        [guard = QPointer(screen), picked](const QImage &image) {
            // An empty callback is allowed; the image is then dropped.
            if (guard && picked)
                picked(image);
        },
        [](ImagePicker::Refusal refusal, const QString &path) { tellRefused(refusal, path); });
}

void PhotoChoice::tellRefused(ImagePicker::Refusal refusal, const QString &path)
{
    // The last text serves as the fallback, so a refusal kind added later would read as unreadable
    // until it gets a branch here.
    const char *key = refusal == ImagePicker::Refusal::NotAPicture  ? "Photo_Not_A_Picture"
                      : refusal == ImagePicker::Refusal::Incomplete ? "Photo_Incomplete"
                                                                    : "Photo_Unreadable";
    // The name whole (breaking only at its own separators), however long, within a line's length.
    const QString name = AlertText::path(AlertText::elidedName(QFileInfo(path).fileName()));
    Alert::alert(localized("Warning_Title"), localized(key).arg(name), localized("Ok_Title"));
}
