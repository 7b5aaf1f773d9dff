#include "ZPRMobileConnectRequestProtocol.h"

#include "ZPRMobileConnectResponseProtocol.h"

void ZPRMobileConnectRequestProtocol::deliverReadData(std::optional<QByteArray> &readData,
                                                      ZPRMobileConnectResponseProtocol *receiver)
{
    {
        // A shallow copy: a receiver that tears the link down must not pull the chunk
        // from under the receivers after it.
        const QByteArray chunk = readData ? *readData : QByteArray();
        if (receiver)
            receiver->receiveData(chunk);
    }
    if (readData)
        readData->resize(0);
}
