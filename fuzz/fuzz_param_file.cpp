// Parameter files: whatever the parser takes in, written back as the program saves it (the user's file
// and the extra parameters' file) and read again, gives the same set.
#include "FuzzSupport.h"

#include "config/UParams.h"

using namespace tarnix;
using tarnix::fuzz::asText;

namespace {

// The parameters a parameter file carries: those with a name.
void checkSameNamed(const TParams& a, const TParams& b) {
    for (int n = 1; n <= ParamCount; ++n) {
        FUZZ_CHECK(a.Names[n] == b.Names[n]);
        if (a.Names[n].empty())
            continue;
        FUZZ_CHECK(a.UserNo[n] == b.UserNo[n]);
        FUZZ_CHECK(a.SetValues[n] == b.SetValues[n]);
        FUZZ_CHECK(a.MinValue[n] == b.MinValue[n]);
        FUZZ_CHECK(a.MaxValue[n] == b.MaxValue[n]);
        FUZZ_CHECK(a.Multiplier[n] == b.Multiplier[n]);
        FUZZ_CHECK(a.Page[n] == b.Page[n]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view image = asText(data, size);
    TParams set{std::string(), std::string()};
    set.ResetSet();
    std::string message;
    Diagnostics found;
    const TParams::ParseOutcome outcome = set.ParseParameterImage(image, "fuzz.kvq", &message, &found);
    if (outcome == TParams::ParseOutcome::Refused)
        return 0;
    (void)BuildParamImage(set);
    (void)set.ExtraDatText();
    for (int colour = 1; colour <= 3; ++colour)
        set.DeriveParam65(colour);

    const std::string userText = set.ParameterFileText(false);
    const std::string extraText = set.ParameterFileText(true);
    // A set whose files would not read back whole is not saved (the save says why).
    if (WrittenParamFileProblem(userText) || WrittenParamFileProblem(extraText))
        return 0;
    TParams again{std::string(), std::string()};
    again.ResetSet();
    FUZZ_CHECK(again.ParseParameterImage(userText, "user.kvq", &message, &found) ==
               TParams::ParseOutcome::Ok);
    FUZZ_CHECK(again.ParseParameterImage(extraText, "xparams.kvq", &message, &found) ==
               TParams::ParseOutcome::Ok);
    checkSameNamed(set, again);
    return 0;
}
