// The simulated controller's command decoder: the bytes the PC writes, in the pieces and at the times
// the input gives, with the replies read and the chip purged in between, never upset it.
#include "FuzzSupport.h"

#include "sim/SimController.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SimController sim("SIM00001");
    fuzz::Input in(data, size);
    double now = 0;
    uint8_t buf[256];
    // Pieces: a control byte (length, and whether to read or purge first), a pause, the bytes.
    while (!in.empty()) {
        const uint8_t control = in.byte();
        now += in.byte();
        if (control & 0x80)
            (void)sim.take(buf, sizeof buf, now);
        if ((control & 0xC0) == 0x40)
            sim.purge(now);
        const std::string_view piece = in.take(control & 0x3F);
        sim.receive(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), now);
        FUZZ_CHECK(sim.available(now) <= sim.pending());
    }
    // Everything queued becomes readable.
    now += 100000;
    while (sim.take(buf, sizeof buf, now) > 0) {
    }
    // The EEPROM as the state file keeps it reads back as it was.
    const std::string saved = sim.saveEeprom();
    SimController copy("SIM00002");
    std::string error;
    FUZZ_CHECK(copy.loadEeprom(saved, &error));
    FUZZ_CHECK(copy.saveEeprom() == saved);
    return 0;
}
