/*
 * Reads tarnix-cli's command line and hands it to one registered verb. main installs console
 * messages, creates the run's one link and attaches the transmitter to it, then calls run. run
 * takes the global options into a Context until the first argument that does not start with "--",
 * and that argument names the verb. The verb gets the remaining words as Args, whose flag and
 * option calls erase what they consume, so a verb can treat any leftover word as a usage error.
 * usageError prints its text and gives ExitUsage.
 */
#include "Cli.h"

#include "base/Messages.h"
#include "link/UUsb.h"
#include "shell/Globals.h"
#include "shell/Transmitter.h"
#include "sim/SimFault.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tarnix::cli {

// A function-local static is constructed on its first call, so the registry exists whenever it is
// first reached, including from other files' static initializers.
std::vector<Verb>& verbs() {
    static std::vector<Verb> v;
    return v;
}

// Only the first occurrence is erased, so a flag given twice leaves one copy in the arguments.
bool Args::flag(const std::string& name) {
    auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end())
        return false;
    args_.erase(it);
    return true;
}

// Takes either "--name value" or "--name=value" and erases what it used. For example {"--port",
// "21", "--dir=x"} gives "21" for "--port" and leaves {"--dir=x"}. A bare "--port" in last place
// has no value: it is not matched and stays in the arguments.
std::optional<std::string> Args::option(const std::string& name) {
    for (size_t i = 0; i < args_.size(); ++i) {
        if (args_[i] == name && i + 1 < args_.size()) {
            std::string v = args_[i + 1];
            args_.erase(args_.begin() + static_cast<long>(i), args_.begin() + static_cast<long>(i) + 2);
            return v;
        }
        if (args_[i].rfind(name + "=", 0) == 0) {
            std::string v = args_[i].substr(name.size() + 1);
            args_.erase(args_.begin() + static_cast<long>(i));
            return v;
        }
    }
    return std::nullopt;
}

// Every usage error goes to standard error with the "tarnix-cli:" prefix.
int usageError(const std::string& text) {
    std::fprintf(stderr, "tarnix-cli: %s\n", text.c_str());
    return ExitUsage;
}

static void printHelp() {
    std::printf("usage: tarnix-cli [global options] VERB [verb options]\n\n"
                "global options:\n"
                "  --sim[=N]          N simulated controllers (default 1) instead of FTDI devices\n"
                "  --sim-state FILE   keep the simulator's EEPROM in FILE across runs\n"
                "  --sim-fault FAULT  make the simulator misbehave (FAULT below; may be repeated)\n"
                "  --trace FILE       write every link call and pause to FILE\n"
                "  --trace-transactions  mark in the trace where each transaction begins and ends\n"
                "  --serial S         the controller to use when several are found\n"
                "  --vantor DIR       the Vantor folder for this run (with --sim: the simulated\n"
                "                     DSP starts from its parameter sets)\n"
                "  --version          print the program's version and quit\n"
                "  --help             print this text and quit\n\n"
                "verbs:\n");
    // A copy is sorted, so the registry keeps its own order and the verbs are listed by name.
    auto sorted = verbs();
    std::sort(sorted.begin(), sorted.end(), [](const Verb& a, const Verb& b) { return a.name < b.name; });
    for (const auto& v : sorted)
        std::printf("%s\n", v.usage.c_str());
    std::printf("\n--sim-fault FAULT:\n  %s\n", simFaultSyntax().c_str());
}

// Global options end at the first argument that does not start with "--"; an option written after
// the verb reaches the verb instead.
static int run(int argc, char** argv, TUsb& usb) {
    Context ctx;
    ctx.link = &usb;
    std::vector<std::string> a(argv + 1, argv + argc);
    size_t i = 0;
    // Gives the value of "NAME VALUE" by stepping i past the next argument, or the part after "="
    // of "NAME=VALUE"; it fails only when a bare NAME is the last argument. It is called only
    // after the caller has found that arg is NAME or starts with "NAME=".
    auto value = [&](const std::string& arg, const std::string& name, std::string& out) -> bool {
        if (arg == name) {
            if (i + 1 >= a.size())
                return false;
            out = a[++i];
            return true;
        }
        out = arg.substr(name.size() + 1);
        return true;
    };
    for (; i < a.size(); ++i) {
        const std::string& arg = a[i];
        auto is = [&](const std::string& name) { return arg == name || arg.rfind(name + "=", 0) == 0; };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return ExitOk;
        } else if (arg == "--version") {
            std::printf("tarnix-cli %s\n", ProgramVersion);
            return ExitOk;
        } else if (arg == "--sim") {
            ctx.sim = 1;
        } else if (arg.rfind("--sim=", 0) == 0) {
            // For example, "--sim=2" gives 2; "--sim=abc" gives 0 and is refused; atoi stops at
            // the first non-digit, so "--sim=3x" gives 3.
            ctx.sim = std::atoi(arg.c_str() + 6);
            if (ctx.sim < 1)
                return usageError("--sim=N needs a number of at least 1");
        } else if (is("--sim-state")) {
            if (!value(arg, "--sim-state", ctx.simState))
                return usageError("--sim-state needs a file");
        } else if (is("--sim-fault")) {
            if (!value(arg, "--sim-fault", v))
                return usageError("--sim-fault needs a fault switch");
            ctx.simFaults.push_back(v);
        } else if (arg == "--trace-transactions") {
            ctx.traceTransactions = true;
        } else if (is("--trace")) {
            if (!value(arg, "--trace", ctx.trace))
                return usageError("--trace needs a file");
        } else if (is("--serial")) {
            if (!value(arg, "--serial", ctx.serial))
                return usageError("--serial needs a serial number");
        } else if (is("--vantor")) {
            if (!value(arg, "--vantor", v))
                return usageError("--vantor needs a folder");
            ctx.vantor = v;
        } else if (arg.rfind("--", 0) == 0) {
            return usageError("unknown option " + arg);
        } else {
            // The first non-option word leaves i pointing at it; that word is the verb.
            break;
        }
    }
    // With no verb given, the help is printed, but the exit is still ExitUsage.
    if (i >= a.size()) {
        printHelp();
        return ExitUsage;
    }
    std::string verb = a[i];
    for (const auto& v : verbs()) {
        if (v.name == verb) {
            // The verb gets only the words after its name, so its own Args starts clean of the
            // global options.
            Args args(std::vector<std::string>(a.begin() + static_cast<long>(i) + 1, a.end()));
            return v.run(ctx, args);
        }
    }
    return usageError("unknown verb " + verb + " (try --help)");
}

} // namespace tarnix::cli

int main(int argc, char** argv) {
    // Messages go to standard error; confirmations are answered "yes" (the user asked for the action).
    tarnix::ConsoleMessages console(true);
    tarnix::setMessages(&console);
    // The run's one link; driver errors, when reported, go to standard error.
    tarnix::TUsb usb;
    usb.setErrorSink([](const std::string& text) { tarnix::messages().error(text); });
    // Whatever closes the link releases a transmitter the run keyed.
    tarnix::transmitter().attach(usb);
    return tarnix::cli::run(argc, argv, usb);
}
