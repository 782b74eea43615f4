// The DDS status block: any 28 bytes decode, and everything the DDS window shows from them (and from
// the SWR readings and full scales that follow in the input) is made without harm.
#include "FuzzSupport.h"

#include "base/ByteOrder.h"
#include "controller/DdsStatus.h"

#include <cstring>

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < DdsStatusSize)
        return 0;
    DdsStatusBlock block{};
    std::memcpy(block.data(), data, block.size());
    const DdsStatus s = DecodeDdsStatus(block);
    const DdsView view = DdsViewOf(s);
    FUZZ_CHECK(view.activeVfo == DdsVfoA || view.activeVfo == DdsVfoB);
    FUZZ_CHECK(DdsTransmitVfo(s) == DdsVfoA || DdsTransmitVfo(s) == DdsVfoB);
    (void)DdsSmeterValue(s.Smeter);

    fuzz::Input rest(data + DdsStatusSize, size - DdsStatusSize);
    auto word = [&rest] { return static_cast<uint16_t>(rest.byte() | rest.byte() << 8); };
    const SwrReadings readings{word(), word(), word()};
    const SwrFullScale fullScale{word(), word()};
    (void)DdsSwrMeters(readings, fullScale);
    (void)SwrScaleLabels(fullScale.Fwd);
    (void)SwrScaleLabels(fullScale.Ref);
    return 0;
}
