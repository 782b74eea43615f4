// The update server's information file: any text reads into the fields, the versions compare both
// ways alike, the window's labels and report are made from it, and a package name that is taken stays
// a plain file name in the Temp folder.
#include "FuzzSupport.h"

#include "update/UpdateInfo.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const UpdateInfo info = parseUpdateInfo(std::string(fuzz::asText(data, size)));
    const std::string name = info.setupFileName();
    if (info.packageRefusal().empty())
        FUZZ_CHECK(name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
                   name.front() != '.');
    else
        FUZZ_CHECK(info.packageRefusal().find(visibleText(name)) != std::string::npos);
    LocalVersion local;
    local.version = "1,2,0,3";
    local.found = true;
    for (const std::string& other : {local.version, info.description, info.msga}) {
        const int ab = compareVersions(info.newversion, other);
        const int ba = compareVersions(other, info.newversion);
        FUZZ_CHECK((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0));
    }
    FUZZ_CHECK(compareVersions(info.newversion, info.newversion) == 0);
    const LookUpReport report = lookUpReport(info, local);
    (void)updateLabels(local, info, report.first, report.second);
    return 0;
}
