// The AD603 gain table: each of the 42 entries read is the hexadecimal byte of its line's characters 3
// and 4; a table that is not whole says so.
#include "FuzzSupport.h"

#include "base/Text.h"
#include "config/UParams.h"

using namespace tarnix;
using tarnix::fuzz::asText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = asText(data, size);
    TParams params{std::string(), std::string()};
    Diagnostics found;
    const bool ok = params.ParseAD603Table(text, found);
    FUZZ_CHECK(ok == found.empty());
    if (ok) {
        const std::vector<std::string> lines = splitLines(text);
        for (size_t i = 0; i < AD603Entries; ++i) {
            const int hi = hexDigitValue(lines[i][2]);
            const int lo = hexDigitValue(lines[i][3]);
            FUZZ_CHECK(params.AD603Table[i] == hi * 16 + lo);
        }
    }
    return 0;
}
