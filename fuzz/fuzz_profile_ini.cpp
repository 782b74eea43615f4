// Profile INI files: every byte of a file read is kept, and a value set (to a key there, a new key, a
// new section) reads back as set from the text written, while the other keys keep their values.
#include "FuzzSupport.h"

#include "base/ProfileIni.h"
#include "base/Text.h"

#include <algorithm>

using namespace tarnix;
using tarnix::fuzz::asText;

namespace {

struct Entry {
    std::string section, key;
    std::optional<std::string> value;
};

// Keys of every section as get() reads them: all of them in a small file, about 64 spread over a
// large one (each read goes through the lines from the top).
std::vector<Entry> contents(const ProfileIni& ini) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const std::string& s : ini.sections())
        for (const std::string& k : ini.keys(s))
            names.emplace_back(s, k);
    const size_t step = std::max<size_t>(1, names.size() / 64);
    std::vector<Entry> out;
    for (size_t i = 0; i < names.size(); i += step)
        out.push_back({names[i].first, names[i].second, ini.get(names[i].first, names[i].second)});
    return out;
}

// The value as reading gives it back after iniValueText: line breaks become blanks.
std::string readBack(std::string v) {
    std::replace(v.begin(), v.end(), '\r', ' ');
    std::replace(v.begin(), v.end(), '\n', ' ');
    return v;
}

// Sets section/key to value and checks what a new read of the text gives.
void checkSet(const ProfileIni& original, const std::vector<Entry>& before, const std::string& section,
              const std::string& key, const std::string& value) {
    ProfileIni ini = original;
    ini.set(section, key, iniValueText(value));
    const ProfileIni reread = ProfileIni::fromText(ini.text());
    FUZZ_CHECK(reread.get(section, key) == readBack(value));
    for (const Entry& e : before) {
        if (equalsNoCase(e.section, section) && equalsNoCase(e.key, key))
            continue;
        FUZZ_CHECK(reread.get(e.section, e.key) == e.value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = asText(data, size);
    const ProfileIni ini = ProfileIni::fromText(text);
    FUZZ_CHECK(ini.text() == text);
    const std::vector<Entry> before = contents(ini);
    for (size_t i = 0; i < before.size() && i < 32; ++i) {
        (void)ini.getInt(before[i].section, before[i].key, 7);
        (void)ini.getBool(before[i].section, before[i].key, true);
    }

    // A value taken from the input itself, blanks, quotes and line breaks included.
    const std::string value(text.substr(0, std::min<size_t>(text.size(), 24)));
    if (!before.empty()) {
        checkSet(ini, before, before.front().section, before.front().key, value);
        checkSet(ini, before, before.back().section, "FuzzNewKey", value);
    }
    checkSet(ini, before, "FuzzNewSection", "Key", value);
    return 0;
}
