// tarnix-cli eemem save|load and hardware show|set: the controller's user configuration between its
// internal EEPROM and "KelvoxEemem.ini", and its hardware block, through the same code the windows use.
#include "Cli.h"
#include "CliLink.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "base/Text.h"
#include "config/UEememIni.h"
#include "controller/EememTransfer.h"
#include "controller/Hardware.h"
#include "link/UUsb.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace tarnix::cli {

namespace {

// The program's texts end lines with CR LF; a terminal wants LF.
void printText(FILE* to, const std::string& text) {
    // The text is copied so that the caller's string stays as it is.
    std::string t = text;
    // Each pass finds the first CR LF still left and erases only its CR, so "a\r\nb\r\n" becomes
    // "a\nb\n". The fprintf below then adds one more LF, so a text that already ends in CR LF is
    // followed by an empty line.
    for (size_t at; (at = t.find("\r\n")) != std::string::npos;)
        t.erase(at, 1);
    std::fprintf(to, "%s\n", t.c_str());
}

// --ini FILE, else the Vantor folder's KelvoxEemem.ini; false (with the program's warning) when the
// folder the file lives in does not exist.
bool eememFile(Context& ctx, Args& args, std::string& path) {
    // An --ini FILE is used instead of the Vantor folder, and in that case the settings are never
    // loaded.
    if (auto f = args.option("--ini")) {
        path = *f;
        // A bare name such as "conf.ini" has an empty parent path. It is therefore taken as it is,
        // in the current directory, without the folder check.
        const std::string dir = std::filesystem::path(path).parent_path().string();
        if (!dir.empty() && !folderExists(dir)) {
            std::fprintf(stderr, "Cannot find the folder of %s\n", path.c_str());
            return false;
        }
        return true;
    }
    loadSettingsForCli(ctx);
    const std::string vantor = cliVantorFolder(ctx);
    if (!folderExists(vantor)) {
        std::fprintf(stderr, "Cannot find your Vantor folder :  %s\n", vantor.c_str());
        return false;
    }
    path = EememIniPath(vantor);
    return true;
}

int eememSave(Context& ctx, Args& args) {
    std::string path;
    if (!eememFile(ctx, args, path))
        return ExitFileRefused;
    // This check comes after eememFile, which has already taken --ini out of args, so anything
    // still left here is an unexpected argument.
    if (!args.empty())
        return usageError("usage: tarnix-cli eemem save [--ini FILE]");
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    EememIniData_type img;
    ReadEememIni(img, path); // what the controller does not send (the 6 m slots) stays as the file has it
    // The current time is passed along with the image and the path, and the outcome's status alone
    // chooses the exit code below.
    const EememSaveOutcome o = EememSaveToFile(usb, img, path, std::time(nullptr));
    switch (o.status) {
    case EememSaveOutcome::Status::Saved:
        printText(stdout, EememSaveMessage(o));
        return ExitOk;
    case EememSaveOutcome::Status::TransferFailed:
        // blocksDone is used as an index into eememBlocks(): with 2 blocks done, the save command
        // of the third entry is named.
        std::fprintf(
            stderr, "no complete reply to %s\n",
            std::string(eememBlocks()[static_cast<size_t>(o.transfer.blocksDone)].saveCommand).c_str());
        printText(stdout, EememSaveFailedText);
        return ExitTransferFailed;
    case EememSaveOutcome::Status::BackupFailed:
    case EememSaveOutcome::Status::WriteFailed:
        printText(stderr, EememSaveMessage(o));
        return ExitFileRefused;
    }
    // This is reached only when the status is none of the cases handled above, and it counts as a
    // failed transfer.
    return ExitTransferFailed;
}

// Every block read back and compared with what was sent; the first difference is reported.
int verifyBlocks(TUsb& usb, const std::vector<EememBytes>& sent) {
    // sent[i] is paired with eememBlocks()[i], so the sent blocks must come in the table's order.
    for (size_t i = 0; i < sent.size(); ++i) {
        const EememBlockInfo& b = eememBlocks()[i];
        EememBytes back;
        if (!EememReadBlock(usb, b.id, back)) {
            std::printf("verify: no complete reply to %s\n", std::string(b.saveCommand).c_str());
            return ExitTransferFailed;
        }
        // Only as many bytes as were read back are compared. The first byte that differs ends the
        // whole check with ExitChecksum, and later blocks are not read.
        for (size_t n = 0; n < back.size(); ++n) {
            if (back[n] != sent[i][n]) {
                std::printf("block %s byte %zu: sent %s, read %s\n", std::string(b.loadCommand).c_str(), n,
                            hexBytes(&sent[i][n], 1).c_str(), hexBytes(&back[n], 1).c_str());
                return ExitChecksum;
            }
        }
    }
    std::printf("verify: all %zu blocks read back as sent\n", sent.size());
    return ExitOk;
}

int eememLoad(Context& ctx, Args& args) {
    // The flag is taken out before eememFile and the empty check, so that "--verify" is not
    // reported as an unexpected argument.
    const bool verify = args.flag("--verify");
    std::string path;
    if (!eememFile(ctx, args, path))
        return ExitFileRefused;
    if (!args.empty())
        return usageError("usage: tarnix-cli eemem load [--ini FILE] [--verify]");
    // A missing file is only a warning, and the load still goes on.
    if (!fileExists(path))
        std::fprintf(stderr, "%s does not exist: the defaults are sent\n", path.c_str());
    EememIniData_type img;
    // A file that would be refused is refused before the link is opened at all.
    if (const auto problem = EememFileProblem(img, path)) {
        printText(stderr, EememRefusalText(*problem));
        return ExitFileRefused;
    }
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    const EememLoadOutcome o = EememLoadFromFile(usb, img, path);
    switch (o.status) {
    case EememLoadOutcome::Status::Refused:
        // A refusal can also come from the load itself, once the link is open, and is reported
        // with the same text as the early refusal.
        printText(stderr, EememRefusalText(*o.problem));
        return ExitFileRefused;
    case EememLoadOutcome::Status::TransferFailed:
        std::fprintf(
            stderr, "%s and its block were not written completely\n",
            std::string(eememBlocks()[static_cast<size_t>(o.transfer.blocksDone)].loadCommand).c_str());
        printText(stdout, EememLoadFailedText);
        return ExitTransferFailed;
    case EememLoadOutcome::Status::Loaded:
        printText(stdout, EememLoadedText);
        // The note goes to stderr only when it has something to say, and the exit code stays
        // ExitOk.
        if (const std::string note = EememSixtyMetreNote(o.sixty); !note.empty())
            printText(stderr, note);
        break;
    }
    // The blocks just loaded are read back over the same open link, compared with o.sent, which
    // holds what was actually sent.
    return verify ? verifyBlocks(usb, o.sent) : ExitOk;
}

int eememVerb(Context& ctx, Args& args) {
    const char* usage = "usage: tarnix-cli eemem save [--ini FILE] | load [--ini FILE] [--verify]";
    // The empty check keeps a[0] below valid, and the words after the first become the
    // subcommand's own Args.
    if (args.empty())
        return usageError(usage);
    std::vector<std::string> a = args.rest();
    Args sub(std::vector<std::string>(a.begin() + 1, a.end()));
    if (a[0] == "save")
        return eememSave(ctx, sub);
    if (a[0] == "load")
        return eememLoad(ctx, sub);
    return usageError(usage);
}

int hardwareShow(Context& ctx) {
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    HardwareBlock b{};
    if (!ReadHardwareBlock(usb, b)) {
        printText(stderr, HardwareReadFailedText);
        return ExitTransferFailed;
    }
    for (const std::string& line : HardwareFieldLines(b))
        std::printf("%s\n", line.c_str());
    return ExitOk;
}

int hardwareSet(Context& ctx, const std::vector<std::string>& pairs) {
    // No pairs, or an odd count such as "set callsign", is a usage error.
    if (pairs.empty() || pairs.size() % 2 != 0)
        return usageError("hardware set needs FIELD VALUE pairs");
    // Every change is checked before the controller is asked.
    HardwareSettings trial;
    // Each pair is first tried on a default HardwareSettings, so a bad field or value is reported
    // as a usage error before any link is opened.
    for (size_t i = 0; i < pairs.size(); i += 2) {
        std::string error;
        if (!SetHardwareField(trial, pairs[i], pairs[i + 1], &error))
            return usageError(error);
    }
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    HardwareBlock b{};
    if (!ReadHardwareBlock(usb, b)) {
        printText(stderr, HardwareReadFailedText);
        return ExitTransferFailed;
    }
    // This is read, change, write: every field not named keeps the value the controller sent.
    HardwareSettings s = ShowHardwareBlock(b);
    for (size_t i = 0; i < pairs.size(); i += 2)
        SetHardwareField(s, pairs[i], pairs[i + 1], nullptr);
    CollectHardwareBlock(s, b);
    if (!WriteHardwareBlock(usb, b)) {
        printText(stdout, HardwareWriteFailedText);
        return ExitTransferFailed;
    }
    printText(stdout, HardwareWrittenText);
    return ExitOk;
}

int hardwareVerb(Context& ctx, Args& args) {
    const char* usage = "usage: tarnix-cli hardware show | set FIELD VALUE [FIELD VALUE ...]";
    const std::vector<std::string>& a = args.rest();
    // "show" must stand alone; "show x" falls through to the usage text.
    if (a.size() == 1 && a[0] == "show")
        return hardwareShow(ctx);
    if (!a.empty() && a[0] == "set")
        return hardwareSet(ctx, std::vector<std::string>(a.begin() + 1, a.end()));
    return usageError(usage);
}

} // namespace

// The verb is registered with its help text, and the exit 5 it names is what verifyBlocks returns
// on a differing byte.
TARNIX_CLI_VERB("eemem",
                "  eemem save [--ini FILE]        the controller's user configuration into the Vantor\n"
                "                                 folder's KelvoxEemem.ini (or FILE); the file it\n"
                "                                 replaces is kept in Backups/ beside it (newest 20)\n"
                "  eemem load [--ini FILE] [--verify]\n"
                "                                 that file into the controller; --verify reads every\n"
                "                                 block back and names the first byte that differs\n"
                "                                 (exit 5)",
                eememVerb);
TARNIX_CLI_VERB("hardware",
                "  hardware show                  the controller's hardware settings, field=value\n"
                "  hardware set FIELD VALUE ...   change fields (a choice by number or text, multiplier\n"
                "                                 4..20 or off, pwm_meter 0/1, callsign, welcome1,\n"
                "                                 welcome2) and write the block back",
                hardwareVerb);

} // namespace tarnix::cli
