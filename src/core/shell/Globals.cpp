/*
 * Names the summary windows' scratch RTF files from the time of day and keeps the program's two
 * fixed link tables. FormTempFiles makes the Temp folder, reads the clock once and passes the
 * local hour, minute and second, with the millisecond remainder, to DataFileBaseName. Both link
 * tables are built on the first call and returned by reference for the rest of the program's life.
 */
#include "shell/Globals.h"

#include "base/Files.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tarnix {

std::string DataFileBaseName(int hours, int minutes, int seconds, int millis) {
    char buf[32];
    // Each field is zero-padded, so 9:05:07.042 gives "DATA_090507042.RTF", 18 characters.
    // snprintf cuts anything past 31 characters instead of overrunning the buffer.
    std::snprintf(buf, sizeof buf, "DATA_%02d%02d%02d%03d.RTF", hours, minutes, seconds, millis);
    return buf;
}

std::string TempFolderPath() {
    return programFolder() + "Temp";
}

std::string FormTempFiles() {
    const std::string folder = TempFolderPath();
    makeFolders(folder);
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills local itself instead of returning a shared static buffer, so callers on
    // other threads cannot overwrite this time.
    localtime_r(&t, &local);
    // The milliseconds come from the same reading as t: the count since the epoch modulo 1000, so
    // a count ending in 123456 gives 456.
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return folder + "/" + DataFileBaseName(local.tm_hour, local.tm_min, local.tm_sec, ms);
}

// The addresses are configuration: the maker's pages, a builder's pages and two mailing-list
// archives. They live here so that one place changes them.
const std::vector<WebLink>& WebsiteLinks() {
    static const std::vector<WebLink> links = {
        {"&Home page", "https://www.ornwerks.example/"},
        {"Project &database login", "https://www.ornwerks.example/projects/login"},
        {"&Kelvox main page", "https://www.ornwerks.example/kelvox/"},
        {"Useful facts and hints", "https://www.ornwerks.example/kelvox/hints"},
        {"Tarnix and Kelvox version history", "https://www.ornwerks.example/kelvox/history"},
        {"Do&wnloads", "https://www.ornwerks.example/downloads"},
        {"Kelvox board &construction", "https://builders.ornwerks.example/kelvox-board/"},
        {"Peak reading SWR meter (Bramble)", "https://www.ornwerks.example/kelvox/swr-meter"},
        {"Kelvox mailing list archive", "https://lists.ornwerks.example/kelvox/"},
        {"Vantor mailing list archive", "https://lists.ornwerks.example/vantor/"},
    };
    return links;
}

const std::vector<WebLink>& ManualChapters() {
    // A lambda called at once builds the vector. The static keeps it, so every later call returns
    // that same vector.
    static const std::vector<WebLink> chapters = [] {
        const char* captions[] = {"1 - Introduction",
                                  "2 - Initial setup",
                                  "3 - DDS mode",
                                  "4 - DSP mode",
                                  "5 - DSP monitor",
                                  "6 - CAT",
                                  "7 - Source code",
                                  "X1 - DDS menu Summary",
                                  "X2 - DSP menu summary",
                                  "X3 - Software block diagram",
                                  "X4 - Stereo summary",
                                  "X6 - coloured parameters",
                                  "X7 - DSP OEM commands",
                                  "X8 - parameter remove replace",
                                  "X9 - Denoiser trim untility"};
        // files runs parallel to captions. The loop counts by captions' size, so both arrays must
        // keep the same length and order, 15 entries each.
        const char* files[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7", "X1",
                               "X2", "X3", "X4", "X6", "X7", "X8", "X9"};
        std::vector<WebLink> v;
        for (size_t i = 0; i < std::size(captions); ++i)
            v.push_back({captions[i], std::string("https://www.ornwerks.example/vantor/manual/chapter_") +
                                          files[i] + ".pdf"});
        return v;
    }();
    return chapters;
}

} // namespace tarnix
