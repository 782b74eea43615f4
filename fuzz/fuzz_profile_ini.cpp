// Profile INI files: every byte of a file read is kept, a text read twice reads the same, and a value
// set reads back as set while every other key keeps its value.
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

// Every key of every section as get() reads it.
std::vector<Entry> contents(const ProfileIni& ini) {
    std::vector<Entry> out;
    for (const std::string& s : ini.sections()) {
        for (const std::string& k : ini.keys(s)) {
            out.push_back({s, k, ini.get(s, k)});
        }
    }
    return out;
}

bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Entry& x, const Entry& y) {
        return x.section == y.section && x.key == y.key && x.value == y.value;
    });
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
    // Every key of the section set, and a sample of the others (all of them in a small file).
    const size_t step = std::max<size_t>(1, before.size() / 32);
    for (size_t i = 0; i < before.size(); ++i) {
        const Entry& e = before[i];
        const bool sameSection = equalsNoCase(e.section, section);
        if ((sameSection && equalsNoCase(e.key, key)) || (!sameSection && i % step != 0))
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
    FUZZ_CHECK(sameEntries(before, contents(ProfileIni::fromText(ini.text()))));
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
