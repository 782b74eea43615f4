// The simulated DSP's serial line decoder: any bytes from the PC become frames; a load image it takes
// whole is decoded back into records.
#include "FuzzSupport.h"

#include "dsp/LoadImage.h"
#include "sim/DspLineDecoder.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DspLineDecoder d;
    d.feed(data, size);
    for (const DspFrame& f : d.frames()) {
        if (f.kind == DspFrame::Kind::Image)
            (void)decodeLoadImage(f.bytes);
    }
    (void)decodeLoadImage(d.image());
    return 0;
}
