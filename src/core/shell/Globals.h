#pragma once
// The program's version, its scratch files and its web links.
#include <string>
#include <vector>

namespace tarnix {

inline constexpr const char* ProgramVersion = "1.2.0.3";

// The program folder + "Temp".
std::string TempFolderPath();
// The start-up step's folder and scratch file: makes TempFolderPath() when missing and returns the name
// of a summary window's scratch RTF file in it, TempFolderPath() + "/DATA_" + time as hhmmsszzz + ".RTF".
std::string FormTempFiles();
// "DATA_" + hhmmsszzz + ".RTF" for the given time of day.
std::string DataFileBaseName(int hours, int minutes, int seconds, int millis);

struct WebLink {
    std::string caption;
    std::string url;
};
// The "Website links" menu (without "&About") and the chapters of the DSP transceiver manual.
const std::vector<WebLink>& WebsiteLinks();
const std::vector<WebLink>& ManualChapters();

} // namespace tarnix
