// The RTF reader: any bytes read without failing, and the document written back as RTF reads to the
// same text. Read within small limits, it stops at the first one passed, having read the same text as
// far as it went.
#include "FuzzSupport.h"

#include "summaries/RtfModel.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    const RtfDocument doc = parseRtf(text);
    const std::string written = writeRtf(doc);
    const RtfDocument again = parseRtf(written);
    FUZZ_CHECK(again.plainText() == doc.plainText());

    RtfLimits small;
    small.characters = 64;
    small.paragraphs = 8;
    small.runs = 16;
    small.fonts = 4;
    small.colours = 4;
    const RtfRead bounded = parseRtf(text, small);
    const std::string whole = doc.plainText(), part = bounded.document.plainText();
    FUZZ_CHECK(whole.compare(0, part.size(), part) == 0);
    FUZZ_CHECK(bounded.document.paragraphs.size() <= small.paragraphs);
    FUZZ_CHECK(!bounded.beyondLimit.empty() || part == whole);
    return 0;
}
