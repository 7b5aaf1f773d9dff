#pragma once

#include <QImage>
#include <QString>

// Told which share target the person chose on the share sheet. Codes: 0 Email, 1 FaceBook
// (reported only after its login succeeded), 2 Twitter, 3 Weibo, 5 ToLocal.
class ShareSheetDelegate
{
public:
    virtual ~ShareSheetDelegate() = default;
    virtual void societyLoginInWithType(int code, const QString &name) { (void)code; (void)name; }
    // A photo picked through the sheet's picker (no screen offers one today).
    virtual void imagePickerCallBack(const QImage &image) { (void)image; }
};
