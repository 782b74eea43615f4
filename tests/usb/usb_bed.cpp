// The USB test bed: puts emulated FTDI chips (each carrying a simulated controller, or nothing) on an
// umockdev test bed and runs a command under it, so that the command's libusb, and libftdi above it,
// find and drive them through the kernel's usbdevfs interface as they would real chips.
//   tarnix-usb-bed [--devices LIST] [--log FILE] [--state FILE] [--vantor DIR] [--frames] -- COMMAND [ARG]...
// The command's exit status is the bed's. The command finds the bed's log (every open, claim, control
// request, bulk transfer with data and fault, one line each) in $TARNIX_USB_BED_LOG and the device list
// in $TARNIX_USB_BED_DEVICES.
#include "BedDevice.h"
#include "BedDevices.h"

#include "base/Pacer.h"
#include "dsp/LoaderRun.h"
#include "sim/SimFtdiDriver.h"

#include <algorithm>
#include <glib-unix.h>
#include <umockdev.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TARNIX_UMOCKDEV_PRELOAD
#error "TARNIX_UMOCKDEV_PRELOAD must name umockdev's preload library"
#endif
#ifndef TARNIX_USB_BED_PRELOAD
#error "TARNIX_USB_BED_PRELOAD must name the bed's own preload library"
#endif

using namespace tarnix;
using namespace tarnix::usbbed;

namespace {

const std::string usage =
    std::string("usage: tarnix-usb-bed [--devices LIST | --device DEVICE...] [--log FILE] [--state FILE]\n"
                "                      [--vantor DIR] [--frames] -- COMMAND [ARG]...\n"
                "  --devices LIST  the chips on the bus: devices separated by ';' (default:\n"
                "                  \"") +
    DefaultDevices +
    "\")\n"
    "  --device DEVICE one device (may be repeated instead of --devices): settings separated by ',':\n"
    "    desc=TEXT       its description (product string; default \"KELVOX controller\")\n"
    "    serial=TEXT     its serial number (may be empty; default KX00000n, n its place)\n"
    "    noserial        no serial number string at all\n"
    "    plain           a plain cable: nothing answers on its serial line\n"
    "    deny            its node may not be opened (EACCES, as without the udev rule)\n"
    "    busy            another program holds it (claiming it fails with EBUSY)\n"
    "    unplug=CMD[@N]  it leaves the bus once N bytes of command CMD's transaction are\n"
    "                    written (default 0), once; transfers in flight end, then ENODEV\n"
    "    unplug=MS       it leaves the bus MS ms after it was plugged in\n"
    "    replug=MS       it comes back MS ms after it left, at a new address\n"
    "    stall=in|out[@CMD]  its bulk IN or OUT endpoint halts (from the start, or once CMD\n"
    "                    is written, once) until the host clears it\n"
    "    rate=N          the controller reads and writes the chip's FIFO at N bytes a second\n"
    "                    (default 100000; 0: at once)\n"
    "    nofifo          the chip's buffers hold any amount (an FT245R's hold 256 bytes towards\n"
    "                    the host, 128 towards the controller)\n"
    "    latency=MS      its latency timer stays at MS whatever the host sets\n"
    "  --log FILE      the bed's log (default: a file inside the bed, gone when it closes)\n"
    "  --state FILE    the simulated controllers' EEPROM, kept in FILE across runs\n"
    "  --vantor DIR    the controllers start with the DSP parameter sets of this Vantor folder\n"
    "  --frames        full-speed USB timing: every transfer ends at the end of a 1 ms frame\n"
    "The command finds the log in $TARNIX_USB_BED_LOG and the devices in $TARNIX_USB_BED_DEVICES.\n";

struct Run {
    GMainLoop* loop = nullptr;
    GPid child = 0;
    int status = 0;
};

void onChildExit(GPid, gint status, gpointer data) {
    auto* run = static_cast<Run*>(data);
    run->status = status;
    g_main_loop_quit(run->loop);
}

gboolean forwardSignal(gpointer data) {
    // Which signal came is not passed; SIGTERM ends the command in every case.
    auto* run = static_cast<Run*>(data);
    if (run->child > 0)
        kill(run->child, SIGTERM);
    return G_SOURCE_CONTINUE;
}

void dieWithParent(gpointer) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

int fail(const std::string& why) {
    std::fprintf(stderr, "tarnix-usb-bed: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The bed itself runs under umockdev's library too: the udev events it sends for devices coming and
    // going are built from its own view of the bed's /sys. The bed's own library goes first (see
    // BedPreload.cpp); the command inherits both.
    const std::string umockdevPreload = TARNIX_UMOCKDEV_PRELOAD;
    const char* preloaded = std::getenv("LD_PRELOAD");
    const std::string before = preloaded ? preloaded : "";
    if (before.find(umockdevPreload) == std::string::npos) {
        const std::string ours = std::string(TARNIX_USB_BED_PRELOAD) + ":" + umockdevPreload;
        setenv("LD_PRELOAD", (before.empty() ? ours : before + ":" + ours).c_str(), 1);
        execv("/proc/self/exe", argv);
        return fail(std::string("cannot run under umockdev: ") + std::strerror(errno));
    }

    std::string devicesText, logPath, statePath, vantor, one;
    bool frames = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(usage.c_str(), stdout);
            return 0;
        }
        if (a == "--frames") {
            frames = true;
            continue;
        }
        if (a == "--device" && value(one)) {
            devicesText += (devicesText.empty() ? "" : ";") + one;
            continue;
        }
        if ((a == "--devices" && value(devicesText)) || (a == "--log" && value(logPath)) ||
            (a == "--state" && value(statePath)) || (a == "--vantor" && value(vantor)))
            continue;
        std::fputs(usage.c_str(), stderr);
        return fail("unexpected '" + a + "'");
    }
    if (i >= argc) {
        std::fputs(usage.c_str(), stderr);
        return fail("no command to run");
    }
    if (devicesText.empty())
        devicesText = DefaultDevices;
    std::string why;
    auto setups = ParseDeviceSetups(devicesText, &why);
    if (!setups)
        return fail("--devices: " + why);

    int controllers = 0;
    for (const DeviceSetup& s : *setups)
        controllers += s.controller ? 1 : 0;
    // The simulated controllers, and their EEPROM kept in the state file: the simulator's own container.
    auto sims = std::make_unique<SimFtdiDriver>(std::max(controllers, 1), statePath);
    if (!sims->stateProblem().empty())
        return fail(sims->stateProblem());
    if (!vantor.empty()) {
        auto image = ParamImageOfFolder(vantor, &why);
        if (!image)
            return fail("--vantor: " + why);
        sims->presetDspParams(*image);
    }

    pacer(); // the bed's clock starts now
    UMockdevTestbed* bed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(bed);
    if (logPath.empty())
        logPath = std::string(root) + "/bed.log";
    BedLog log(logPath);
    // Runs fn on the main thread ms from now (a replug).
    auto runLater = [](int ms, std::function<void()> fn) {
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(ms),
            [](gpointer f) -> gboolean {
                (*static_cast<std::function<void()>*>(f))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)),
            [](gpointer f) { delete static_cast<std::function<void()>*>(f); });
    };
    std::vector<std::unique_ptr<BedDevice>> devices;
    {
        std::lock_guard lock(BedLock());
        int next = 0;
        for (size_t k = 0; k < setups->size(); ++k) {
            const DeviceSetup& s = (*setups)[k];
            SimController* controller = s.controller ? &sims->controller(next++) : nullptr;
            devices.push_back(std::make_unique<BedDevice>(
                bed, log, static_cast<int>(k + 1), s, controller, [&sims] { sims->saveState(); }, runLater,
                frames));
            devices.back()->plugIn();
        }
    }

    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "UMOCKDEV_DIR", root, TRUE);
    env = g_environ_setenv(env, "TARNIX_USB_BED_LOG", logPath.c_str(), TRUE);
    env = g_environ_setenv(env, "TARNIX_USB_BED_DEVICES", devicesText.c_str(), TRUE);
    g_free(root);

    Run run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv + i, env,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_CHILD_INHERITS_STDIN),
                       dieWithParent, nullptr, &run.child, &error)) {
        std::string msg = error ? error->message : "cannot start the command";
        g_clear_error(&error);
        g_strfreev(env);
        g_object_unref(bed);
        return fail(msg);
    }
    g_strfreev(env);
    g_child_watch_add(run.child, onChildExit, &run);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        g_unix_signal_add(sig, forwardSignal, &run);
    g_main_loop_run(run.loop);
    g_spawn_close_pid(run.child);

    // The command has ended: the devices' threads end before the bed goes.
    for (auto& d : devices)
        d->shutDown();
    devices.clear();
    g_object_unref(bed);
    g_main_loop_unref(run.loop);

    if (WIFEXITED(run.status))
        return WEXITSTATUS(run.status);
    if (WIFSIGNALED(run.status))
        return 128 + WTERMSIG(run.status);
    return 1;
}
