/*
 * Moves the settings image between the controller and the settings file. A save downloads every
 * block into the image, copies the existing file into a Backups folder beside it, prunes older
 * copies, and only then rewrites the file. A load reads and checks the file, reads the
 * controller's three 60 m slots, and uploads every block. Each transfer stops at the first failed
 * block and reports how many blocks went through; the message functions turn the outcomes into the
 * texts shown to the user.
 */
#include "controller/EememTransfer.h"

#include "base/Files.h"
#include "base/Pacer.h"
#include "link/Transaction.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <system_error>

namespace tarnix {

namespace fs = std::filesystem;

EememTransferResult EememUploadBlocks(TUsb& usb, const EememIniData_type& img, std::vector<EememBytes>* sent,
                                      const EememSixtyMetre* sixty) {
    EememTransferResult r;
    // Blocks go out in table order, and the first failure ends the upload. The controller may then
    // hold some new blocks and some old ones, and blocksDone says how many were sent.
    for (const EememBlockInfo& b : eememBlocks()) {
        EememBytes block = PackEememBlock(b.id, img, sixty);
        // The block is recorded before it is sent, so after a failure sent also holds the block
        // that failed.
        if (sent)
            sent->push_back(block);
        // The catalogue holds the 1000 ms after each block but the last.
        if (!usbOrder(usb, command(b.loadCommand), block)) {
            r.ok = false;
            return r;
        }
        ++r.blocksDone;
    }
    return r;
}

bool EememReadBlock(TUsb& usb, EememBlockId id, EememBytes& out) {
    const EememBlockInfo& b = eememBlock(id);
    EememBytes reply;
    // A reply of the wrong length counts as failed, and out is left unchanged.
    if (!usbQuery(usb, command(b.saveCommand), reply) || reply.size() != b.size)
        return false;
    out = std::move(reply);
    return true;
}

EememSixtyMetre EememReadSixtyMetre(TUsb& usb) {
    // Starting from the defaults means a stack that cannot be read keeps its default slot, with
    // fromController false.
    EememSixtyMetre sixty = EememSixtyMetreDefaults();
    for (EememBlockId id : {EememBlockId::BandLast, EememBlockId::BandSsb, EememBlockId::BandCw}) {
        EememBytes block;
        if (EememReadBlock(usb, id, block))
            TakeSixtyMetreSlot(id, block.data(), sixty);
    }
    return sixty;
}

EememTransferResult EememDownloadBlocks(TUsb& usb, EememIniData_type& img) {
    EememTransferResult r;
    for (const EememBlockInfo& b : eememBlocks()) {
        EememBytes block;
        if (!EememReadBlock(usb, b.id, block)) {
            r.ok = false;
            return r;
        }
        // Each block is unpacked as soon as it arrives. A failure partway through leaves the
        // earlier blocks already in the image.
        UnpackEememBlock(b.id, block.data(), img);
        ++r.blocksDone;
    }
    return r;
}

namespace {

std::string stemOf(const std::string& path) {
    return fs::path(path).stem().string();
}

fs::path backupFolder(const std::string& iniPath) {
    fs::path dir = fs::path(iniPath).parent_path();
    // A bare file name has an empty parent, so Backups is created under the current folder.
    return (dir.empty() ? fs::path(".") : dir) / "Backups";
}

// Removes the oldest backups of stem in folder beyond keep, and what killed copies left. Only names this
// program gives are looked at; the time in the name orders them, a same-second number after it.
void pruneBackups(const fs::path& folder, const std::string& stem, int keep) {
    // The stem's regex metacharacters are escaped, so a dot in the stem matches only a dot. The
    // pattern then takes "stem-YYYYMMDD-HHMMSS.ini" with an optional "-n" before ".ini".
    const std::regex pattern(std::regex_replace(stem, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                             R"(-(\d{8}-\d{6})(?:-(\d+))?\.ini)");
    struct Found {
        std::string stamp;
        int n;
        fs::path path;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && std::regex_match(name, m, pattern))
            found.push_back({m[1], m[2].matched ? std::stoi(m[2]) : 1, entry.path()});
    }
    // A copy killed while it was written leaves its temporary behind; no later write of that dated name
    // would ever clear it away.
    removeStaleTemporaries(folder.string(), [&](std::string_view name) {
        return std::regex_match(name.begin(), name.end(), pattern);
    });
    // Stale temporaries are removed before this return, so they are cleared even when few backups
    // exist.
    if (found.size() <= static_cast<size_t>(keep))
        return;
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // The stamps are fixed-width digits, so comparing the strings orders the copies by time.
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.n > b.n; // newest first
    });
    for (size_t i = static_cast<size_t>(keep); i < found.size(); ++i)
        fs::remove(found[i].path, ec);
}

} // namespace

std::string EememBackupName(const std::string& iniPath, std::time_t when) {
    std::tm local{};
    // The stamp uses local time, and seconds are the finest step. Two backups in the same second
    // share this name, and BackupEememIni numbers the later one.
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stemOf(iniPath) + "-" + stamp + ".ini";
}

std::optional<std::string> BackupEememIni(const std::string& iniPath, std::time_t when, int keep,
                                          std::string* error) {
    if (!fileExists(iniPath))
        return std::string();
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    auto content = readFile(iniPath);
    if (!content)
        return fail("cannot read " + iniPath);
    const fs::path folder = backupFolder(iniPath);
    if (!makeFolders(folder.string()))
        return fail("cannot create the folder " + folder.string());
    const std::string name = EememBackupName(iniPath, when);
    fs::path target = folder / name;
    for (int n = 2; fileExists(target.string()); ++n)
        target = folder / (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".ini");
    std::string why;
    if (!writeFileAtomic(target.string(), *content, &why))
        return fail(why);
    // Pruning runs after the write, so the new copy counts among the kept ones. Failures to remove
    // old copies are ignored through the error code.
    pruneBackups(folder, stemOf(iniPath), keep);
    return target.string();
}

EememSaveOutcome EememSaveToFile(TUsb& usb, EememIniData_type& img, const std::string& iniPath,
                                 std::time_t now) {
    EememSaveOutcome o;
    o.transfer = EememDownloadBlocks(usb, img);
    // The file is rewritten only after every block arrived and the backup succeeded. If either
    // fails, the file is left untouched, though the image may already hold downloaded blocks.
    if (o.transfer.ok) {
        if (auto copy = BackupEememIni(iniPath, now, EememBackupsKept, &o.error)) {
            o.backupPath = *copy;
            if (!WriteEememIni(img, iniPath, &o.error, EememWriteMode::Everything))
                o.status = EememSaveOutcome::Status::WriteFailed;
        } else {
            o.status = EememSaveOutcome::Status::BackupFailed;
        }
    } else {
        o.status = EememSaveOutcome::Status::TransferFailed;
    }
    pumpMessages();
    return o;
}

std::string EememSaveMessage(const EememSaveOutcome& o) {
    switch (o.status) {
    case EememSaveOutcome::Status::Saved:
        if (o.backupPath.empty())
            return EememSavedText;
        // Only the folder name and the file name are shown, for example
        // "Backups/name-YYYYMMDD-HHMMSS.ini".
        return std::string(EememSavedText) + "\r\nThe previous file was kept as " +
               fs::path(o.backupPath).parent_path().filename().string() + "/" +
               fs::path(o.backupPath).filename().string();
    case EememSaveOutcome::Status::TransferFailed:
        return EememSaveFailedText;
    case EememSaveOutcome::Status::BackupFailed:
        return std::string(EememSaveFailedText) + "\r\nThe previous file could not be backed up (" + o.error +
               "); it was left as it was.";
    case EememSaveOutcome::Status::WriteFailed:
        return std::string(EememSaveFailedText) + "\r\nKelvoxEemem.ini could not be written (" + o.error +
               ").";
    }
    // Reached only for a status value outside the named cases.
    return EememSaveFailedText;
}

EememLoadOutcome EememLoadFromFile(TUsb& usb, EememIniData_type& img, const std::string& iniPath) {
    EememLoadOutcome o;
    // The file is read into img here, so even a refused file replaces the image's values.
    if ((o.problem = EememFileProblem(img, iniPath))) {
        o.status = EememLoadOutcome::Status::Refused;
        o.transfer.ok = false;
        return o;
    }
    // The 60 m slots are read before the upload, so the slots the controller holds are sent back
    // as they were.
    o.sixty = EememReadSixtyMetre(usb);
    o.transfer = EememUploadBlocks(usb, img, &o.sent, &o.sixty);
    if (!o.transfer.ok)
        o.status = EememLoadOutcome::Status::TransferFailed;
    return o;
}

std::optional<EememValueProblem> EememFileProblem(EememIniData_type& img, const std::string& iniPath) {
    std::vector<EememValueProblem> refused;
    ReadEememIni(img, iniPath, &refused);
    // Values the reader refused are reported ahead of the encoding checks, and only the first one
    // is returned.
    if (!refused.empty())
        return refused.front();
    return EememUploadProblem(img);
}

std::string EememSixtyMetreNote(const EememSixtyMetre& sixty) {
    if (sixty.allFromController())
        return {};
    static const char* const names[] = {"last used", "SSB", "CW"};
    std::string stacks;
    for (size_t i = 0; i < 3; ++i)
        if (!sixty.fromController[i])
            stacks += std::string(stacks.empty() ? "" : ", ") + names[i];
    return "The 60 m entries could not be read from Kelvox (band stacks: " + stacks +
           "); they were set to 5403.5 kHz USB (last used and SSB) and 5288.5 kHz CW.";
}

std::string EememRefusalText(const EememValueProblem& p) {
    return "Nothing was sent to Kelvox: " + p.key + "=" + p.value + " in section [" + p.section +
           "] of KelvoxEemem.ini " + p.reason + ".";
}

} // namespace tarnix
