// The DSP window's change history files: any text reads into records (lines that do not decode are
// counted, never taken), every record read writes back as a line that reads back the same, and the
// undo stack replays any sequence of them.
#include "FuzzSupport.h"

#include "dsp/DspHistory.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    DspHistoryRead read;
    ReadDspHistoryText(text, read);
    for (const DspChangeRecord& r : read.records) {
        const auto again = DecodeDspChangeLine(EncodeDspChangeLine(r));
        FUZZ_CHECK(again && *again == r);
    }
    DspUndoStack stack;
    stack.replay(read.records);
    FUZZ_CHECK(stack.undoDepth() + stack.redoDepth() <= read.records.size());
    DspUndoState state;
    state.linkUp = true;
    state.statusKnown = true;
    state.colour = 1;
    state.modeGroup = 1;
    (void)DspUndoRefusal(stack.nextUndo(), state, DspChangeKind::Undo);
    (void)DspUndoRefusal(stack.nextRedo(), state, DspChangeKind::Redo);
    return 0;
}
