/*
 * Builds the one FtdiDriver a run talks through. With options.sim greater than zero it makes
 * simulated controllers, applies the parsed fault switches and makes link misuse abort; otherwise
 * it makes the libftdi driver and refuses the simulator's options. Either driver may then be
 * wrapped in a tracing driver. simulatorOf looks through that wrapper.
 */
#include "drivers/FtdiDriverFactory.h"

#include "link/LibFtdiDriver.h"
#include "link/LinkGuard.h"
#include "link/LinkTrace.h"
#include "sim/SimFtdiDriver.h"

#include <cstdlib>

namespace tarnix {

std::unique_ptr<FtdiDriver> makeFtdiDriver(const LinkOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<FtdiDriver> {
        if (error)
            *error = why;
        return nullptr;
    };
    std::unique_ptr<FtdiDriver> driver;
    if (options.sim > 0) {
        auto sim = std::make_unique<SimFtdiDriver>(options.sim, options.simState);
        if (!sim->stateProblem().empty())
            return fail(sim->stateProblem());
        for (const std::string& text : options.simFaults) {
            std::string why;
            auto f = parseSimFault(text, &why);
            if (!f)
                return fail(why);
            sim->addFault(*f);
        }
        driver = std::move(sim);
        // Only with simulated controllers does a misuse of the link abort the program; the
        // real-device branch leaves the guard's handler as it is.
        linkGuard().setMisuseHandler(abortOnLinkMisuse);
    } else {
        // Fault switches and a state file mean nothing without a simulator, so they are refused
        // instead of being ignored.
        if (!options.simFaults.empty() || !options.simState.empty())
            return fail("--sim-fault and --sim-state need simulated controllers (--sim)");
        auto real = std::make_unique<LibFtdiDriver>();
        // The benchmarks read what the driver asked of the bus from here.
        if (const char* stats = std::getenv("TARNIX_DRIVER_STATS"); stats && *stats)
            real->setStatsFile(stats);
        driver = std::move(real);
    }
    if (!options.trace.empty()) {
        auto traced = std::make_unique<TracingFtdiDriver>(std::move(driver), options.trace);
        if (!traced->ok())
            return fail("cannot write the link trace " + options.trace);
        if (options.traceTransactions)
            traced->markTransactions();
        driver = std::move(traced);
    }
    return driver;
}

// Only one layer of tracing is unwrapped; a driver that is not a simulator gives nullptr.
SimFtdiDriver* simulatorOf(FtdiDriver* driver) {
    if (auto* t = dynamic_cast<TracingFtdiDriver*>(driver))
        driver = &t->inner();
    return dynamic_cast<SimFtdiDriver*>(driver);
}

} // namespace tarnix
