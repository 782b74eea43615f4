/*
 * Maps window classes and help context numbers to help-page addresses, and supplies the web
 * addresses the update and web windows open. Every help address is built by helpPageUrl from one
 * namespace and one folder, so isHelpUrl's prefix check matches all of them. The project web
 * addresses are looked up by caption in WebsiteLinks(), with a fixed address used when no link has
 * that caption.
 */
#include "update/HelpTopics.h"

#include "shell/Globals.h"

#include <utility>

namespace tarnix {

const char* const HelpNamespace = "org.ornwerks.tarnix";
const char* const HelpFolder = "doc";

namespace {

// Window class -> its page in share/help/.
constexpr std::pair<std::string_view, std::string_view> WindowPages[] = {
    {"TfrmMain", "main.html"},
    {"TAboutBox", "main.html"},
    {"TfrmUpdate", "update.html"},
    {"TfrmWeb", "web.html"},
    {"TfrmHelp", "index.html"},
    {"TfrmLoadCodeParams", "loaders.html"},
    {"TfrmLoadParams", "loaders.html"},
    {"TfrmLoadCode", "loaders.html"},
    {"TfrmDownloadParams", "loaders.html"},
    {"TfrmLoading", "loaders.html"},
    {"TfrmCalCurve", "ad603.html"},
    {"TfrmDirectDSP", "direct-loader.html"},
    {"TfrmPortDiagnostic", "port-diagnostic.html"},
    {"TfrmComSel", "com-port.html"},
    {"TSetupForm", "usb-connection.html"},
    {"TfrmSelectKelvox", "usb-connection.html"},
    {"TfrmSelectVantorDir", "vantor-folder.html"},
    {"TfrmParamFile", "parameter-file.html"},
    {"TfrmDDSclock", "dds-clock.html"},
    {"TfrmEEMEM", "eemem.html"},
    {"TfrmHardware", "hardware.html"},
    {"TfrmCal", "swr-calibration.html"},
    {"TfrmCalswr", "swr-calibration.html"},
    {"TfrmI2C", "i2c.html"},
    {"TfrmRTC", "rtc.html"},
    {"TfrmDSP", "dsp.html"},
    {"TDspHistoryPanel", "workbench.html"},
    {"TDspDifferencesPanel", "workbench.html"},
    {"TfrmDspChart", "workbench.html"},
    {"TfrmDdsChart", "workbench.html"},
    {"TfrmParamCompare", "parameter-compare.html"},
    {"TfrmDDS", "dds.html"},
    {"TfrmTFTflash", "tft-flash.html"},
    {"TfrmTFTflash_confirm", "tft-flash.html"}, // the flash window's question and progress (tour stops)
    {"TfrmTFTflash_progress", "tft-flash.html"},
    {"TfrmLumo_I2Caddress", "lumo-address.html"},
    {"TfrmUsrow", "signature-row.html"},
    {"TfrmDebug", "debug.html"},
    {"TfrmRtf", "summaries.html"},
    {"TfrmSummaryExport", "summaries.html"},
    {"TfrmPreSetup", "summaries.html"},
    {"TfrmDBpassword", "database.html"},
    {"TfrmDatabase", "database.html"},
    {"TfrmDBRtf", "database.html"},
    {"UsbPermissionsDialog", "usb-permissions.html"},
};

// Linear scan where the first link whose caption matches byte for byte wins, including its '&'
// accelerator marker. A caption renamed in the links table therefore silently falls back to the
// fixed address.
std::string linkNamed(std::string_view caption, const char* fallback) {
    for (const WebLink& l : WebsiteLinks())
        if (l.caption == caption)
            return l.url;
    return fallback;
}

} // namespace

std::string helpPageUrl(std::string_view page) {
    return std::string("qthelp://") + HelpNamespace + "/" + HelpFolder + "/" + std::string(page);
}

std::string helpPageForWindow(std::string_view windowClass) {
    // The first matching class wins, so a later duplicate in the table never takes effect. A class
    // not in the table, or an empty one, gets the contents page.
    for (const auto& [cls, page] : WindowPages)
        if (cls == windowClass)
            return helpPageUrl(page);
    return helpPageUrl("index.html");
}

std::string helpPageForContext(int context) {
    switch (context) {
    // Only these two numbers are known. 3010 goes through the window table, so it follows whatever
    // page TfrmDSP has there.
    case 2700:
        return helpPageUrl("summaries.html");
    case 3010:
        return helpPageForWindow("TfrmDSP");
    default:
        return helpPageUrl("index.html");
    }
}

bool isHelpUrl(std::string_view url) {
    // substr clamps to the string's length, so a url shorter than nine characters compares unequal
    // instead of throwing.
    return url.substr(0, 9) == "qthelp://";
}

std::string projectMainPage() {
    return linkNamed("&Kelvox main page", "https://www.ornwerks.example/kelvox/");
}

std::string projectHomePage() {
    return linkNamed("&Home page", "https://www.ornwerks.example/");
}

std::string projectSearchPage() {
    return "https://www.ornwerks.example/search";
}

std::string versionHistoryPage() {
    return linkNamed("Tarnix and Kelvox version history", "https://www.ornwerks.example/kelvox/history");
}

} // namespace tarnix
