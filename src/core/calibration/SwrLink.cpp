/*
 * Talks to the controller on behalf of the SWR meter and manages the meter's calibration files.
 * PollSwrAdc reads the two raw ADC values. It converts them to watts through whatever calibration
 * records the shared SwrPollerState holds at that moment; LoadCalibrationFiles fills those records
 * from disk. SendSwrCalibration writes a command, a big-endian byte count and the payload in
 * chunks, then reads back the controller's checksum, and swrSendText turns that result into the
 * message shown to the user. InstallDefaultCalibrationFiles copies bundled defaults into the
 * program folder without replacing anything already there.
 */
#include "calibration/SwrLink.h"

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "base/Pacer.h"
#include "link/CommandCatalogue.h"
#include "link/Transaction.h"
#include "link/UUsb.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tarnix {

bool PollSwrAdc(TUsb& usb, SwrPollerState& s) {
    std::vector<uint8_t> reply;
    QueryOptions options;
    options.pumpBeforeRead = true;
    // The reply must be exactly four bytes, forward then reflected as little-endian 16-bit words;
    // a reply of any other length counts as a failed read.
    const bool ok = usbQuery(usb, command("$$$SWR_A"), reply, options) && reply.size() == 4;
    if (ok) {
        s.ForwardAdc = le16(&reply[0]);
        s.ReflectedAdc = le16(&reply[2]);
        s.ForwardWatts = swrAdcToWatts(s.ForwardRecord.NormalisedCentiWatts, s.ForwardAdc);
        s.ReflectedWatts = swrAdcToWatts(s.ReflectedRecord.NormalisedCentiWatts, s.ReflectedAdc);
    } else {
        // The ADC fields keep their previous values; only the derived watts are cleared.
        s.ForwardWatts = 0;
        s.ReflectedWatts = 0;
    }
    // Cleared on failure as well, so this flag records that a poll was attempted, not that one
    // succeeded.
    s.NoReadingYet = false;
    return ok;
}

SwrSendResult SendSwrCalibration(TUsb& usb, const std::array<uint8_t, SwrCalPayloadSize>& payload) {
    const CommandInfo& c = command("$$$SWR_C");
    SwrSendResult r;
    // Computed before anything is sent, so the local checksum is reported even when the exchange
    // stops early.
    r.pcChecksum = swrPayloadChecksum(payload);
    // Discards anything already pending, so leftover input is not taken as part of this exchange.
    usb.PurgeRx();
    if (!usb.SendCommand(c.text))
        return r;
    usb.Clock().pause(c.pauseBeforePayload);
    uint8_t count[2];
    // The count goes out big-endian, unlike the little-endian ADC reply read by PollSwrAdc.
    putBe16(count, static_cast<uint16_t>(payload.size()));
    if (!usb.WriteBlock(count, 2))
        return r;
    // Set only after both the command and the count went out; later failures leave it true and
    // show up only in the checksums.
    r.headerSent = true;
    usb.Clock().pause(c.pauseAfterCount);
    usb.PurgeRx();
    // The controller answers with its checksum whatever arrived, so a failed piece shows there.
    const auto chunk = static_cast<size_t>(c.chunkBytes);
    // Writes the payload in pieces of chunkBytes; with 64 and a 200-byte payload, the writes would
    // be 64, 64, 64 and 8 bytes.
    for (size_t off = 0; off < payload.size(); off += chunk)
        usb.WriteBlock(payload.data() + off, static_cast<uint16_t>(std::min(chunk, payload.size() - off)));
    usb.Clock().pause(c.pauseBeforeReply);
    usb.ReadWord(r.kelvoxChecksum);
    return r;
}

std::string swrSendText(const SwrSendResult& r) {
    if (!r.headerSent)
        return SwrHeaderFailedText;
    return "Calibration data sent to Kelvox ... yes its fast!!\r\n\r\nChecksum on bytes sent from PC  =  " +
           std::to_string(r.pcChecksum) +
           "\r\nChecksum on bytes as received by Kelvox  =  " + std::to_string(r.kelvoxChecksum);
}

void LoadCalibrationFiles(SwrPollerState& s, const std::string& fwdFile, const std::string& refFile,
                          Messages& m) {
    // Each file is handled independently. A successful read replaces the whole record, while a
    // wrong-size file or any other failure leaves the record as it was and adds one warning.
    auto load = [&m](const std::string& file, SwrCalRecord& into, const char* notFound) {
        const std::string path = toPosixPath(file);
        SwrFileRead read = readSwrCalFile(path);
        if (read.status == SwrFileStatus::Ok)
            into = std::move(read.record);
        else if (read.status == SwrFileStatus::WrongSize)
            m.warning(swrWrongSizeText(path, read.size));
        else
            m.warning(notFound);
    };
    load(fwdFile, s.ForwardRecord, "Forward calibration file not found");
    load(refFile, s.ReflectedRecord, "Reflected calibration file not found");
}

int InstallDefaultCalibrationFiles(const std::string& shareCaldata, const std::string& programCaldata) {
    int copied = 0;
    for (const char* name : {"Bramble_default.fwd", "Bramble_default.ref"}) {
        const std::string target = joinPath(programCaldata, name);
        std::error_code ec;
        // symlink_status is used so that a link, even a dangling one, counts as present and is not
        // written through.
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
            continue; // the user's file, or something else of that name: left alone
        std::optional<std::string> bytes = readFile(joinPath(shareCaldata, name));
        // The folder is created only after the source file was read, so a missing default leaves
        // nothing behind.
        if (!bytes || !makeFolders(programCaldata))
            continue;
        if (writeFileAtomic(target, *bytes))
            ++copied;
    }
    return copied;
}

int InstallDefaultCalibrationFiles() {
    return InstallDefaultCalibrationFiles(joinPath(shareFolder(), "Caldata"), programFolder() + "Caldata");
}

} // namespace tarnix
