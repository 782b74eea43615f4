// The RTF reader: any bytes read without failing, and the document written back as RTF reads to the
// same text.
#include "FuzzSupport.h"

#include "summaries/RtfModel.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RtfDocument doc = parseRtf(fuzz::asText(data, size));
    const std::string written = writeRtf(doc);
    const RtfDocument again = parseRtf(written);
    FUZZ_CHECK(again.plainText() == doc.plainText());
    return 0;
}
