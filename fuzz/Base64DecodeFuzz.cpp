// libFuzzer target for the Base64 decoder: no input may crash it, and whatever decodes
// must encode to text that decodes to the same bytes.
#include "FuzzSupport.h"
#include "GTMBase64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (bool webSafe : {false, true}) {
        const auto decoded = webSafe ? GTMBase64::webSafeDecodeData(input) : GTMBase64::decodeData(input);
        if (!decoded)
            continue;
        check(!decoded->isEmpty());
        const auto encoded = webSafe ? GTMBase64::webSafeEncodeData(*decoded, true) : GTMBase64::encodeData(*decoded);
        check(encoded.has_value());
        const auto back = webSafe ? GTMBase64::webSafeDecodeData(*encoded) : GTMBase64::decodeData(*encoded);
        check(back.has_value() && *back == *decoded);
    }
    return 0;
}
