// The DSP code file: sections come out whole (three bytes a program word, two a data word) and within
// the load buffers, or the file is refused with a message that names a line of it.
#include "FuzzSupport.h"

#include "dsp/LoadImage.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::asText(data, size));
    const auto r = parseCodeFile(text, "fuzz.kvq");
    if (!r.ok()) {
        FUZZ_CHECK(!r.refusal.message.empty());
        FUZZ_CHECK(r.refusal.line >= 0);
        return 0;
    }
    size_t staged = 0;
    for (const CodeSection& s : *r.value) {
        FUZZ_CHECK(s.staged.size() % (s.program ? 3 : 2) == 0);
        FUZZ_CHECK(s.typeLine >= 1 && s.endLine >= s.typeLine);
        staged += s.staged.size();
    }
    FUZZ_CHECK(staged <= kMaxImageBytes);
    return 0;
}
