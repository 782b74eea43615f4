#pragma once
// Meter readings as words, for a screen reader and for the text beside a meter: "S9 plus 10 dB",
// "12.5 W", "SWR 1.3". And the access keys of a menu's items, one letter each, none twice.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnix {

// A signal in dB above S0, six dB an S unit: "S0" .. "S8", "S9", then "S9 plus n dB".
std::string SmeterWords(int dbAboveS0);
// A power in tenths of a watt: "0.0 W", "12.5 W".
std::string PowerWords(int tenthsOfWatt);
// An SWR times 100 (100 is 1:1): "SWR 1.3", rounded to a tenth; below 1 reads as "SWR 1.0".
std::string SwrWords(int swr100);

// The captions of one menu with an access key each ("&" before its letter), the keys distinct within
// the menu. A caption that already has one keeps it unless an earlier caption has the same key; the
// others take the first letter of a word that is free, else any free letter or digit. A caption
// with nothing free is left without one. "&&" is a plain ampersand.
std::vector<std::string> WithAccessKeys(const std::vector<std::string>& captions);
// The access key of a caption, lower case, 0 when it has none.
char AccessKeyOf(const std::string& caption);

} // namespace tarnix
