#pragma once
// Moving the controller settings image between the controller's internal EEPROM and
// "KelvoxEemem.ini": the thirteen block transactions in each direction, the backups a download makes
// before it rewrites the file, and the whole save and load as the window and tarnix-cli run them.
#include "controller/EememBlocks.h"

#include <ctime>
#include <optional>
#include <string>

namespace tarnix {

class TUsb;

// The program's texts.
inline constexpr const char* EememLoadedText =
    "Kelvox internal EEPROM data loaded from KelvoxEemem.ini\r\n Please check on Kelvox";
inline constexpr const char* EememLoadFailedText = "Kelvox internal EEPROM data load FAILED";
inline constexpr const char* EememSavedText = "Kelvox internal EEPROM data saved to KelvoxEemem.ini";
inline constexpr const char* EememSaveFailedText = "Kelvox internal EEPROM data save FAILED";

struct EememTransferResult {
    bool ok = true;
    int blocksDone = 0; // blocks completely sent or received; on failure the next one is the one that failed
};

// Each block: purge, its load command, the block in one write, then 1000 ms (not after the last).
// Stops at the first incomplete write. sent (when given) receives every block packed, in order. The
// band stacks' 60 m slots are sixty's (the defaults when none is given).
EememTransferResult EememUploadBlocks(TUsb& usb, const EememIniData_type& img,
                                      std::vector<EememBytes>* sent = nullptr,
                                      const EememSixtyMetre* sixty = nullptr);
// One block read back: purge, its save command, 50 ms (configuration and CW offset) or 300 ms, then
// the block; false when the command was not written or fewer bytes arrived (out then unchanged).
bool EememReadBlock(TUsb& usb, EememBlockId id, EememBytes& out);
// The controller's own 60 m slots: its three band-stack blocks read as a save reads them. A stack whose
// block does not come whole keeps its default slot (fromController false there).
EememSixtyMetre EememReadSixtyMetre(TUsb& usb);
// Every block in turn, each unpacked into img as soon as it arrived; stops at the first failure, img
// then holding the blocks received before it.
EememTransferResult EememDownloadBlocks(TUsb& usb, EememIniData_type& img);

// --- backups ---

constexpr int EememBackupsKept = 20;
// "KelvoxEemem-20261212-144005.ini" for a file "KelvoxEemem.ini" and that local time.
std::string EememBackupName(const std::string& iniPath, std::time_t when);
// Copies the file into "Backups" beside it under EememBackupName (with "-2", "-3" ... when that name
// is taken within the same second), then removes the oldest backups of that file beyond keep. Returns
// the copy's path, "" when there is no file to copy, or nullopt (with *error) when the copy failed.
std::optional<std::string> BackupEememIni(const std::string& iniPath, std::time_t when,
                                          int keep = EememBackupsKept, std::string* error = nullptr);

// --- the whole operations ---

struct EememSaveOutcome {
    enum class Status { Saved, TransferFailed, BackupFailed, WriteFailed } status = Status::Saved;
    EememTransferResult transfer;
    std::string backupPath; // the previous file's copy; empty when there was none
    std::string error;      // why the backup or the write failed
};
// The download into img, then (only when every block arrived) the previous file backed up and img
// written to iniPath. A failed download writes nothing and makes no backup; a failed backup leaves
// the file as it was.
EememSaveOutcome EememSaveToFile(TUsb& usb, EememIniData_type& img, const std::string& iniPath,
                                 std::time_t now);
// The text a save ends with: the success text naming the backup, or the failure text.
std::string EememSaveMessage(const EememSaveOutcome& o);

struct EememLoadOutcome {
    enum class Status { Loaded, Refused, TransferFailed } status = Status::Loaded;
    EememTransferResult transfer;
    std::optional<EememValueProblem> problem; // why the file was refused (nothing was sent)
    std::vector<EememBytes> sent;             // the blocks as sent
    EememSixtyMetre sixty;                    // the 60 m slots sent back
};
// img replaced by the file's content (defaults for a missing file or key), checked; then the
// controller's 60 m slots read (EememReadSixtyMetre) and everything uploaded. A key whose text is no
// value its field can carry (EememValueRefusal, an unknown operation name, hours that are no number)
// refuses the whole file before anything is sent: the first such key is the problem.
EememLoadOutcome EememLoadFromFile(TUsb& usb, EememIniData_type& img, const std::string& iniPath);
// The check a load makes before it sends anything: img replaced by the file's content, and the first
// value the load would refuse, or nullopt when the file can be sent. It needs no link, so a caller
// can refuse a file before it opens one.
std::optional<EememValueProblem> EememFileProblem(EememIniData_type& img, const std::string& iniPath);
// When some 60 m slot could not be read: which stacks got the default, and what it is; else empty.
std::string EememSixtyMetreNote(const EememSixtyMetre& sixty);
// "Nothing was sent to Kelvox: ..." naming the section, key and value.
std::string EememRefusalText(const EememValueProblem& p);

} // namespace tarnix
