// Calibration records: any file of the record's size reads, writes back to a record that reads the
// same, and goes through the normalisation, the payload and the live conversion without harm.
#include "FuzzSupport.h"

#include "calibration/SwrCal.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::asText(data, size);
    const std::optional<SwrCalRecord> record = unpackSwrCalRecord(bytes);
    FUZZ_CHECK(record.has_value() == (size == SwrCalRecordSize));
    if (!record)
        return 0;
    const auto packed = packSwrCalRecord(*record);
    const std::optional<SwrCalRecord> again =
        unpackSwrCalRecord(std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
    FUZZ_CHECK(again.has_value() && *again == *record);

    SwrCalRecord working = *record;
    SwrCalRecord normalised;
    const SwrNormaliseResult n = Normalise(working, normalised);
    if (!n.ok) {
        FUZZ_CHECK(working == *record);
        return 0;
    }
    for (SwrChannel c : {SwrChannel::Forward, SwrChannel::Reflected})
        (void)swrPayloadChecksum(buildSwrCalPayload(normalised, c));
    for (int divisor : {10, 100})
        (void)BuildStepTable(normalised, divisor);
    for (uint32_t adc : {0u, 1u, 31u, 32u, 500u, 992u, 1023u, 1024u, 4095u, 65535u})
        (void)swrAdcToWatts(normalised.NormalisedCentiWatts, adc);
    return 0;
}
