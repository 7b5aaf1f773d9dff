// libFuzzer target for the frame finder. The first input byte picks the meter model, the
// rest is cut into chunks whose lengths come from the input itself, so the fuzzer can
// steer frames across chunk boundaries.
#include "FuzzSupport.h"

#include "BTDataManager.h"
#include "DeviceType.h"
#include "ZPRMobileConvertor.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const int models[] = {0, 7370, 7380, 7140, 6052, 7260, 715, 7390, 1000};

} // namespace

ZOVA_FUZZ_QUIET_LOGS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    devicetype = models[data[0] % (sizeof models / sizeof models[0])];
    BTDataManager manager;
    manager.addListener([](const ReadingRecord &r) {
        const QByteArray json = QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact);
        check(!json.isEmpty());
    });
    size_t pos = 1;
    while (pos < size) {
        // A length byte, then that many bytes (14 and 50 are likely, frames need them).
        const size_t want = data[pos++];
        const size_t take = want < size - pos ? want : size - pos;
        manager.parseData(QByteArrayView(reinterpret_cast<const char *>(data + pos), qsizetype(take)));
        pos += take;
        check(manager.receiveDataString().size() <= BTDataManager::BufferLimitHexChars);
        // The model may change between chunks, as when another meter connects.
        if (take > 0 && data[pos - 1] == 0xee)
            devicetype = models[(pos / 7) % (sizeof models / sizeof models[0])];
    }
    // The converter on the same bytes as text.
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto &conv = ZPRMobileConvertor::defaultConvertor();
    (void)conv.stringToData(text);
    (void)conv.dataFromString(text);
    check(conv.dataFromString(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)))
          == conv.dataFromString(text));
    return 0;
}
