// A filter file: whole 24-bit words, no more than a filter record takes, or a refusal.
#include "FuzzSupport.h"

#include "dsp/LoadImage.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::asText(data, size));
    const auto r = parseFilterFile(text, "fuzz.dat");
    if (!r.ok()) {
        FUZZ_CHECK(!r.refusal.message.empty());
        return 0;
    }
    FUZZ_CHECK(r.value->size() % 3 == 0);
    FUZZ_CHECK(r.value->size() <= kMaxFilterWords * 3);
    return 0;
}
