// The controller's debug list replies: any reply is cut to the buffer, parsed into items whose fields
// keep to their length, and every value cell formats.
#include "FuzzSupport.h"

#include "diagnostics/DebugLists.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DebugListReader reader;
    const DebugExchange e = reader.TakeReply(data, size);
    FUZZ_CHECK(e.replied == (size >= DebugReplyMinBytes));
    int index = 0;
    for (const TVarDataObj& item : e.parse.items) {
        FUZZ_CHECK(item.Index == ++index);
        for (const std::string* f : {&item.Name, &item.Value, &item.VarType, &item.ShowAs})
            FUZZ_CHECK(f->size() <= DebugFieldMaxChars);
        (void)FormatDebugValue(item);
        (void)DebugValueText(item);
        (void)DebugRowIsText(item);
    }
    return 0;
}
