// CAT request lines: any line splits into requests; each one's action and reply (for every outcome, from
// a status taken from the input) are made, and every reply but the leaving one ends its line.
#include "FuzzSupport.h"

#include "cat/CatCodec.h"

#include <cstring>

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    CatClientState state;
    state.vfoMode = in.byte() & 1;
    DdsStatusBlock block{};
    const std::string_view raw = in.take(block.size());
    std::memcpy(block.data(), raw.data(), raw.size());
    const DdsStatus status = DecodeDdsStatus(block);
    const SwrReadings swr{static_cast<uint16_t>(in.byte() << 8 | in.byte()), in.byte(), in.byte()};

    // The rest is what the client sent: one request line per line.
    std::string_view rest = in.rest();
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        for (const CatRequest& r : CatParseLine(line, state)) {
            CatApplyState(r, state);
            (void)CatActionFor(r, CatNeedsStatus(r) ? &status : nullptr);
            for (int result : {int(CatOk), int(CatTimeout), int(CatIoError), r.error}) {
                CatOutcome o;
                o.result = result;
                o.status = &status;
                if (r.cmd == CatCmd::GetLevel && r.level == CatLevel::Swr)
                    o.swr = swr;
                const std::string reply = CatReply(r, o);
                FUZZ_CHECK(r.cmd == CatCmd::Quit || (!reply.empty() && reply.back() == '\n'));
            }
        }
    }
    return 0;
}
