// tarnix-cli configuration data: the controller settings file "KelvoxEemem.ini" and the DSP parameter
// set with its files, through the same code the windows use.
#include "Cli.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "config/UEememIni.h"
#include "config/UParams.h"
#include "dsp/ParamCompare.h"
#include "shell/UIniData.h"

#include <cstdio>

namespace tarnix::cli {
namespace {

// An --ini option is taken out of args here, so the callers' later empty() check sees only what is
// left; when --ini is given the settings are never loaded, and otherwise they are loaded only to
// find the Vantor folder whose KelvoxEemem.ini is used.
std::string eememIniFile(Context& ctx, Args& args) {
    if (auto f = args.option("--ini"))
        return *f;
    loadSettingsForCli(ctx);
    return EememIniPath(cliVantorFolder(ctx));
}

int eememShow(Context& ctx, Args& args) {
    std::string path = eememIniFile(ctx, args);
    // The check comes after the option lookup, so "--ini FILE" itself never counts as a stray
    // argument.
    if (!args.empty())
        return usageError("usage: tarnix-cli eemem-ini show [--ini FILE]");
    // Unlike rewrite, show refuses a missing file with exit 4 rather than listing what would be
    // read for it.
    if (!fileExists(path)) {
        std::fprintf(stderr, "Cannot find the controller settings file:  %s\n", path.c_str());
        return ExitFileRefused;
    }
    EememIniData_type img;
    ReadEememIni(img, path);
    for (const auto& e : EememEntries(img))
        std::printf("%s/%s=%s\n", e.section.c_str(), e.key.c_str(), e.value.c_str());
    return ExitOk;
}

int eememRewrite(Context& ctx, Args& args) {
    std::string path = eememIniFile(ctx, args);
    if (!args.empty())
        return usageError("usage: tarnix-cli eemem-ini rewrite [--ini FILE]");
    // Taken before the write: afterwards the file exists either way, so only this value tells
    // whether a new file was written with the defaults.
    const bool existed = fileExists(path);
    EememIniData_type img;
    ReadEememIni(img, path);
    std::string error;
    if (!WriteEememIni(img, path, &error)) {
        std::fprintf(stderr, "Cannot write the controller settings file:  %s\n", error.c_str());
        return ExitFileRefused;
    }
    if (!existed)
        std::printf("%s did not exist: written with the defaults\n", path.c_str());
    return ExitOk;
}

int eememVerb(Context& ctx, Args& args) {
    const auto& a = args.rest();
    std::string sub = a.empty() ? "" : a[0];
    // On an empty argument list the start stays at begin() instead of begin() + 1, which would
    // step past end(); sub is then "" and the dispatch falls through to the usage error.
    std::vector<std::string> rest(a.begin() + (a.empty() ? 0 : 1), a.end());
    Args subArgs(rest);
    if (sub == "show")
        return eememShow(ctx, subArgs);
    if (sub == "rewrite")
        return eememRewrite(ctx, subArgs);
    return usageError("usage: tarnix-cli eemem-ini show|rewrite [--ini FILE]");
}

// The parameter set of the Vantor folder, loaded from its files; false (the reason already on
// standard error) when a file is missing or refused.
bool loadParams(Context& ctx, TParams& p) {
    // The order matters: the settings locate the Vantor folder, and the kvq ini must be loaded
    // before its ParamsFile name is read into the parameter set.
    loadSettingsForCli(ctx);
    ctx.settings.LoadKvqIni();
    p = TParams(cliVantorFolder(ctx), ctx.settings.kvq().ParamsFile);
    return LoadParameterFilesAndReport(p);
}

int paramsShow(TParams& p) {
    std::printf(
        "#No\tName\tUser#\tSSBGREEN\tSSBYELLOW\tSSBRED\tCWGREEN\tCWYELLOW\tCWRED\tMIN\tMAX\tx\tPage\n");
    // Parameters are numbered from 1 to ParamCount inclusive; a number with no name is left out of
    // the listing.
    for (int n = 1; n <= ParamCount; ++n) {
        if (p.Names[n].empty())
            continue;
        const auto& v = p.SetValues[n];
        // The first SetIndex argument follows the colour columns (1 to 3: green, yellow, red) and
        // the second the mode (1 for the SSB columns, 2 for the CW ones), as the header line lays
        // them out.
        std::printf("%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", n, p.Names[n].c_str(),
                    p.UserNo[n], v[SetIndex(1, 1)], v[SetIndex(2, 1)], v[SetIndex(3, 1)], v[SetIndex(1, 2)],
                    v[SetIndex(2, 2)], v[SetIndex(3, 2)], p.MinValue[n], p.MaxValue[n], p.Multiplier[n],
                    p.Page[n]);
    }
    return ExitOk;
}

int paramsImage(TParams& p, const std::string& out) {
    // Parameter 65 is derived for each of the three colours first, so the image is built from the
    // derived values.
    for (int colour = 1; colour <= 3; ++colour)
        p.DeriveParam65(colour);
    auto img = BuildParamImage(p);
    std::string error;
    // writeFileAtomic takes text, so the image's bytes are viewed as chars through a string_view
    // over the same buffer.
    if (!writeFileAtomic(out, std::string_view(reinterpret_cast<const char*>(img.data()), img.size()),
                         &error)) {
        std::fprintf(stderr, "Cannot write the parameter image:  %s\n", error.c_str());
        return ExitFileRefused;
    }
    return ExitOk;
}

int paramsSave(TParams& p, bool backup) {
    std::string error;
    if (!p.SaveParameterFiles(backup, &error)) {
        std::fprintf(stderr, "Cannot write the parameter files:  %s\n", error.c_str());
        return ExitFileRefused;
    }
    return ExitOk;
}

// Whether a file would be taken as the parameter file (as the parameter file dialog checks it).
int paramsCheck(const std::string& file) {
    // A returned problem means the file is refused: its line and reason are printed as key=value
    // lines on standard output and the exit is 4.
    if (const auto problem = CheckParameterFile(file)) {
        std::printf("ok=0\nline=%zu\nreason=%s\n", problem->line, problem->reason.c_str());
        return ExitFileRefused;
    }
    std::printf("ok=1\n");
    return ExitOk;
}

// Two parameter files (or a file and its .BAK) compared: one tab-separated line per difference; exit 0
// when they are equal, 1 when they differ, 4 when one does not read (with the reason as "check" says it).
int paramsDiff(const std::string& a, const std::string& b) {
    Diagnostics found;
    // Both sets start with an empty folder and file name; each is filled from its own file alone.
    TParams sets[2] = {TParams("", ""), TParams("", "")};
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // The first file that does not read stops the comparison, so the second file is never
        // read; the collected diagnostics are reported only when both read.
        if (const auto problem = ReadParamFileAlone(*paths[i], sets[i], found)) {
            std::printf("file=%s\nline=%zu\nreason=%s\n", paths[i]->c_str(), problem->line,
                        problem->reason.c_str());
            return ExitFileRefused;
        }
    }
    reportDiagnostics(found);
    const auto differences = CompareParamSets(sets[0], sets[1]);
    for (const ParamFileDifference& d : differences)
        std::printf("%s\n", ParamDifferenceLine(d).c_str());
    constexpr int ExitDiffer = 1; // as diff(1) has it
    return differences.empty() ? ExitOk : ExitDiffer;
}

int paramsVerb(Context& ctx, Args& args) {
    const char* usage =
        "usage: tarnix-cli params show | image -o FILE | save [--backup] | check FILE | diff A [B]";
    // Needed before a[0] below is indexed.
    if (args.empty())
        return usageError(usage);
    std::vector<std::string> a = args.rest();
    std::string sub = a[0];
    // check and diff take plain file arguments and return here, before any settings or parameter
    // files are loaded.
    if (sub == "check")
        return a.size() == 2 ? paramsCheck(a[1]) : usageError("params check needs FILE");
    if (sub == "diff") {
        if (a.size() != 2 && a.size() != 3)
            return usageError("params diff needs A and B (or A alone: against its .BAK)");
        // With one file the other side is its backup path: "params diff X" compares X with
        // BackupPath(X).
        return paramsDiff(a[1], a.size() == 3 ? a[2] : BackupPath(a[1]));
    }
    Args subArgs(std::vector<std::string>(a.begin() + 1, a.end()));
    std::optional<std::string> out;
    bool backup = false;
    if (sub == "image") {
        // -o is tried first and --output only when -o is absent; an empty value is refused like a
        // missing one.
        out = subArgs.option("-o");
        if (!out)
            out = subArgs.option("--output");
        if (!out || out->empty())
            return usageError("params image needs -o FILE");
    } else if (sub == "save") {
        backup = subArgs.flag("--backup");
    } else if (sub != "show") {
        return usageError(usage);
    }
    // Leftover arguments are refused before any file is loaded, so a wrong command line reads
    // nothing.
    if (!subArgs.empty())
        return usageError(usage);
    // A placeholder; loadParams replaces it with the set built from the Vantor folder.
    TParams p("", "");
    if (!loadParams(ctx, p))
        return ExitFileRefused;
    if (sub == "show")
        return paramsShow(p);
    if (sub == "image")
        return paramsImage(p, *out);
    // Only "save" reaches this point; every other sub-command has returned above.
    return paramsSave(p, backup);
}

} // namespace

// The registrar object is a static at namespace scope, so its constructor adds the verb to verbs()
// during static initialisation.
TARNIX_CLI_VERB("eemem-ini",
                "  eemem-ini show [--ini FILE]     the controller settings file (default: the Vantor\n"
                "                                  folder's KelvoxEemem.ini) as section/key=value lines\n"
                "  eemem-ini rewrite [--ini FILE]  read that file and write it back",
                eememVerb);
TARNIX_CLI_VERB(
    "params",
    "  params show                     the DSP parameter set of the Vantor folder\n"
    "  params image -o FILE            the 1048-byte parameter image the controller takes\n"
    "  params save [--backup]          load the parameter files and write them again\n"
    "                                  (--backup: to their .BAK twins)\n"
    "  params check FILE               whether FILE reads as a parameter file (ok=1), else\n"
    "                                  the line and reason (ok=0, exit 4)\n"
    "  params diff A [B]               two parameter files compared (B: A's .BAK when not\n"
    "                                  given): \"number name what mode a b\" lines, tab-separated;\n"
    "                                  exit 0 equal, 1 different, 4 a file does not read",
    paramsVerb);

} // namespace tarnix::cli
