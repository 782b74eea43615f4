// tarnix-cli dds-clock: the DDS clock and the IF and CW offsets, read from the controller settings
// file as the clock window loads them, shown or sent to the controller with the window's own checks.
#include "Cli.h"
#include "CliLink.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "config/UEememIni.h"
#include "controller/DdsClock.h"
#include "controller/EememTransfer.h"
#include "link/UUsb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace tarnix::cli {
namespace {

const char* const Usage = "usage: tarnix-cli dds-clock show | send clock|offsets|cw   [--ini FILE]";

// The window's form from the settings file (the Vantor folder's KelvoxEemem.ini unless --ini names
// another); a missing file gives the defaults, as it does for the program.
// refused receives the file's keys whose texts are no value (which a send refuses rather than send the
// default the form holds for them).
DdsClockForm loadForm(Context& ctx, const std::optional<std::string>& ini, std::string& path,
                      std::vector<EememValueProblem>& refused) {
    if (ini) {
        path = *ini;
    } else {
        loadSettingsForCli(ctx);
        path = EememIniPath(cliVantorFolder(ctx));
    }
    if (!fileExists(path))
        std::fprintf(stderr, "tarnix-cli: %s does not exist: the defaults are used\n", path.c_str());
    EememIniData_type img;
    ReadEememIni(img, path, &refused);
    DdsClockForm form;
    form.LoadDdsClockWindow(img);
    if (*form.ddsClock != img.ddsclock)
        std::fprintf(stderr,
                     "tarnix-cli: ddsclock %d is outside %d..%d: %.0f is used, as the window shows it\n",
                     img.ddsclock, DdsClockMinHz, DdsClockMaxHz, *form.ddsClock);
    return form;
}

long long whole(double v) {
    return static_cast<long long>(std::trunc(v));
}

int show(const DdsClockForm& f) {
    std::printf("ddsclock=%lld\nlsboffset=%lld\nusboffset=%lld\ncwoffset=%lld\ncwoffsetenable=%d\n",
                whole(*f.ddsClock), whole(f.lsbOffset), whole(f.usbOffset), whole(f.cwOffset),
                f.cwOffsetEnabled ? 1 : 0);
    return ExitOk;
}

// One value to send: its key, the window's field, the value, and the order that sends it.
struct Order {
    const char* key;
    const char* field;
    double value;
    std::function<bool(uint32_t)> send;
};

int send(Context& ctx, const DdsClockForm& f, const std::string& what, const std::string& path,
         const std::vector<EememValueProblem>& refused) {
    const bool enabled = f.cwOffsetEnabled;
    std::vector<Order> orders;
    if (what == "clock") {
        orders.push_back({"ddsclock", DdsClockField, *f.ddsClock,
                          [&ctx](uint32_t hz) { return SendDdsClock(*ctx.link, hz); }});
    } else if (what == "offsets") {
        // As the window's button: the USB offset first, then the LSB offset.
        orders.push_back({"usboffset", UsbOffsetField, f.usbOffset,
                          [&ctx](uint32_t hz) { return SendUsbOffset(*ctx.link, hz); }});
        orders.push_back({"lsboffset", LsbOffsetField, f.lsbOffset,
                          [&ctx](uint32_t hz) { return SendLsbOffset(*ctx.link, hz); }});
    } else if (what == "cw") {
        orders.push_back({"cwoffset", CwOffsetField, f.cwOffset,
                          [&ctx, enabled](uint32_t hz) { return SendCwOffset(*ctx.link, hz, enabled); }});
    } else {
        return usageError(Usage);
    }
    // Every value is checked before anything is sent.
    std::vector<uint32_t> values;
    for (const Order& o : orders) {
        const WireValue w = ToWire(o.field, o.value);
        if (!w.ok()) {
            std::fprintf(stderr, "tarnix-cli: %s (%s in %s)\n", w.refusal.c_str(), o.key, path.c_str());
            return ExitFileRefused;
        }
        values.push_back(w.hz);
    }
    // And the file must really hold it: a text that is no value reads as the default, which the
    // operator never chose.
    for (const EememValueProblem& p : refused) {
        const bool sent =
            std::any_of(orders.begin(), orders.end(), [&](const Order& o) { return p.key == o.key; }) ||
            (what == "cw" && p.key == "cwoffsetenable");
        if (p.section == "rfconfig" && sent) {
            std::fprintf(stderr, "tarnix-cli: %s\n", EememRefusalText(p).c_str());
            return ExitFileRefused;
        }
    }
    LinkSession link(ctx);
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    for (size_t i = 0; i < orders.size(); ++i) {
        if (!orders[i].send(values[i])) {
            std::fprintf(stderr, "tarnix-cli: sending %s to the Kelvox failed\n", orders[i].key);
            return ExitTransferFailed;
        }
        std::printf("%s=%u\n", orders[i].key, values[i]);
        if (what == "cw")
            std::printf("cwoffsetenable=%d\n", enabled ? 1 : 0);
    }
    return ExitOk;
}

int ddsClockVerb(Context& ctx, Args& args) {
    const std::optional<std::string> ini = args.option("--ini");
    const auto& a = args.rest();
    if (a.empty())
        return usageError(Usage);
    const std::string sub = a[0];
    if (!((sub == "show" && a.size() == 1) || (sub == "send" && a.size() == 2)))
        return usageError(Usage);
    if (sub == "send" && a[1] != "clock" && a[1] != "offsets" && a[1] != "cw")
        return usageError(Usage);
    std::string path;
    std::vector<EememValueProblem> refused;
    const DdsClockForm form = loadForm(ctx, ini, path, refused);
    if (sub == "show")
        return show(form);
    return send(ctx, form, a[1], path, refused);
}

} // namespace

TARNIX_CLI_VERB("dds-clock",
                "  dds-clock show [--ini FILE]     the DDS clock, the LSB, USB and CW offsets and the CW\n"
                "                                  offset enable as the clock window shows them, from the\n"
                "                                  Vantor folder's KelvoxEemem.ini (or FILE)\n"
                "  dds-clock send clock|offsets|cw [--ini FILE]\n"
                "                                  send those values to the controller, which keeps them\n"
                "                                  in its EEPROM (a negative value, or one that is no whole\n"
                "                                  number in the file, is refused: exit 4)",
                ddsClockVerb);

} // namespace tarnix::cli
