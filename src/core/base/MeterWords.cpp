/*
 * Turns meter readings into text and gives menu captions distinct access keys. The readings use
 * integer arithmetic on scaled values. WithAccessKeys makes two passes over a copy of the
 * captions, sharing a set of lower-case keys already taken. The first pass keeps a caption's own
 * key when no earlier caption took it. The second gives the remaining captions a free letter or
 * digit.
 */
#include "base/MeterWords.h"

#include <cctype>
#include <cstdio>
#include <set>

namespace tarnix {

std::string SmeterWords(int db) {
    if (db < 0)
        db = 0;
    // Six dB per unit by integer division: 53 gives S8, exactly 54 gives S9, and 64 gives "S9 plus
    // 10 dB".
    if (db < 54)
        return "S" + std::to_string(db / 6);
    if (db == 54)
        return "S9";
    return "S9 plus " + std::to_string(db - 54) + " dB";
}

std::string PowerWords(int tenths) {
    const char* sign = tenths < 0 ? "-" : "";
    const int t = tenths < 0 ? -tenths : tenths;
    // The sign is split off so the tenths digit comes out positive: -125 gives "-12.5 W".
    return sign + std::to_string(t / 10) + "." + std::to_string(t % 10) + " W";
}

std::string SwrWords(int swr100) {
    if (swr100 < 100)
        swr100 = 100;
    // Rounds to the nearest tenth: 134 gives 13 and "SWR 1.3"; 135 gives 14 and "SWR 1.4".
    const int tenths = (swr100 + 5) / 10;
    return "SWR " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

namespace {

bool keyable(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The caption's "&" that marks a key (not "&&"), or npos.
size_t keyMark(const std::string& s) {
    // Stops one short of the end, so an "&" as the last character never counts as a mark; each
    // "&&" pair is stepped over whole.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&')
            continue;
        if (s[i + 1] == '&') {
            ++i;
            continue;
        }
        return i;
    }
    return std::string::npos;
}

} // namespace

char AccessKeyOf(const std::string& caption) {
    const size_t at = keyMark(caption);
    // A mark before a character that is not a letter or digit gives no key.
    if (at == std::string::npos || !keyable(caption[at + 1]))
        return 0;
    return lower(caption[at + 1]);
}

std::vector<std::string> WithAccessKeys(const std::vector<std::string>& captions) {
    std::vector<std::string> out = captions;
    std::set<char> used;
    std::vector<bool> done(out.size(), false);
    // The keys already given, the first of each.
    for (size_t i = 0; i < out.size(); ++i) {
        const char k = AccessKeyOf(out[i]);
        if (k && used.insert(k).second) {
            done[i] = true;
        } else if (k || keyMark(out[i]) != std::string::npos) {
            out[i].erase(keyMark(out[i]), 1); // a key taken before: the caption looks for another
        }
    }
    // Example: {"&Open", "&Options"} ends as {"&Open", "O&ptions"}. The second caption loses its
    // taken "O", no other word start is free, and "p" is the first free letter.
    for (size_t i = 0; i < out.size(); ++i) {
        if (done[i])
            continue;
        std::string& s = out[i];
        size_t pick = std::string::npos;
        // First letters of words, then any letter or digit.
        for (int pass = 0; pass < 2 && pick == std::string::npos; ++pass) {
            for (size_t j = 0; j < s.size(); ++j) {
                // Keys are compared in lower case, so "O" and "o" clash.
                if (!keyable(s[j]) || used.count(lower(s[j])))
                    continue;
                const bool wordStart = j == 0 || !keyable(s[j - 1]);
                if (pass == 0 && !wordStart)
                    continue;
                // A lone "&" written as "&&" is text: never put a key inside it.
                if (j > 0 && s[j - 1] == '&')
                    continue;
                pick = j;
                break;
            }
        }
        if (pick == std::string::npos)
            continue;
        used.insert(lower(s[pick]));
        s.insert(pick, 1, '&');
    }
    return out;
}

} // namespace tarnix
