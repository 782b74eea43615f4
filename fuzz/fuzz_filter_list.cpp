// The filter list: at most the filters the loader has room for, each with a name, or a refusal.
#include "FuzzSupport.h"

#include "dsp/LoadImage.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::asText(data, size));
    const auto r = parseFilterList(text, "filters.kvq");
    if (!r.ok()) {
        FUZZ_CHECK(!r.refusal.message.empty());
        return 0;
    }
    FUZZ_CHECK(r.value->size() <= kMaxFilters);
    for (const FilterEntry& f : *r.value) {
        FUZZ_CHECK(!f.name.empty());
        (void)filterFileName(f.name, "EZfuzz.kvq");
    }
    return 0;
}
