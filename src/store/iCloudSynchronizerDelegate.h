#pragma once

#include <QByteArray>

#include <any>

class iCloudSynchronizer;

// Progress reports of the cloud backup engine; every method is optional.
class iCloudSynchronizerDelegate
{
public:
    virtual ~iCloudSynchronizerDelegate() = default;
    virtual void iCloudSynchronizeFromiCloud(iCloudSynchronizer &, int /*success*/, const QByteArray & /*data*/) {}
    virtual void iCloudDownloadFromiCloud(iCloudSynchronizer &, int /*success*/, const QByteArray & /*data*/) {}
    virtual void iCloudiCloudActive(iCloudSynchronizer &, bool /*active*/) {}
    virtual void iCloudSynchronizeToiCloud(iCloudSynchronizer &, int /*uploadCode*/) {}
    virtual void iCloudUploadToiCloud(iCloudSynchronizer &, int /*uploadCode*/) {}
    virtual void iCloudiCloudType(iCloudSynchronizer &, int /*type*/, const std::any & /*object*/) {}
};
