// libFuzzer target for the JSON parser and writer: whatever parses must write, and what is
// written must parse back to the same value (and write to the same text).
#include "FuzzSupport.h"
#include "TQJsonParser.h"
#include "TQJsonWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

ZOVA_FUZZ_QUIET_LOGS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the limit (0 = none) and the writer's options.
    const uint8_t options = data[0];
    const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TQJsonParser parser;
    parser.setMaxDepth((options & 1) ? 0 : 64);
    const auto value = parser.fragmentWithData(text);
    if (!value) {
        check(!parser.errorTrace().isEmpty());
        return 0;
    }
    TQJsonWriter writer;
    writer.setMaxDepth(0);
    writer.setSortKeys(options & 2);
    writer.setHumanReadable(options & 4);
    const auto written = writer.stringWithFragment(*value);
    check(written.has_value());
    TQJsonParser again;
    again.setMaxDepth(0);
    const auto reparsed = again.fragmentWithString(*written);
    check(reparsed.has_value());
    if (!(options & 2)) // sorting may merge no keys, but reorders them
        check(*reparsed == *value);
    const auto rewritten = writer.stringWithFragment(*reparsed);
    check(rewritten.has_value() && *rewritten == *written);
    return 0;
}
