/*
 * Compares parameter sets: two files' sets field by field, or the DSP's stored sets against the
 * files. It also reads a single file on its own and writes the DSP's values back into the files
 * after backing them up. StoredOrder fixes the order in which both comparisons visit the six
 * stored sets. WriteDspValuesIntoFiles applies entries shaped like those from DiffDspAgainstFiles,
 * after reloading the files.
 */
#include "dsp/ParamCompare.h"

#include "base/Files.h"
#include "base/PathCase.h"
#include "dsp/DspControl.h"
#include "dsp/DspHistory.h"

namespace tarnix {

namespace {

struct StoredSlot {
    int colour, group;
};
// The order of the six stored values in a comparison: SSB green, yellow, red, then CW.
constexpr StoredSlot StoredOrder[6] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}};

} // namespace

std::vector<ParamFileDifference> CompareParamSets(const TParams& a, const TParams& b) {
    std::vector<ParamFileDifference> out;
    for (int n = 1; n <= ParamCount; ++n) {
        // A parameter counts as defined when it has a non-empty name.
        const bool inA = !a.Names[n].empty(), inB = !b.Names[n].empty();
        if (!inA && !inB)
            continue;
        const std::string& name = inA ? a.Names[n] : b.Names[n];
        auto add = [&](const std::string& what, const std::string& va, const std::string& vb) {
            out.push_back({n, name, what, "-", va, vb});
        };
        // A parameter defined on one side only gives a single "defined" line, and nothing else
        // about it is compared. For example, parameter 40 named only in B gives {40, B's name,
        // "defined", "-", "no", "yes"}.
        if (inA != inB) {
            add("defined", inA ? "yes" : "no", inB ? "yes" : "no");
            continue;
        }
        if (a.Names[n] != b.Names[n])
            add("name", a.Names[n], b.Names[n]);
        auto number = [&](const char* what, int va, int vb) {
            if (va != vb)
                add(what, std::to_string(va), std::to_string(vb));
        };
        number("user#", a.UserNo[n], b.UserNo[n]);
        number("min", a.MinValue[n], b.MinValue[n]);
        number("max", a.MaxValue[n], b.MaxValue[n]);
        if (a.Multiplier[n] != b.Multiplier[n])
            add("x", MultiplierText(a.Multiplier[n]), MultiplierText(b.Multiplier[n]));
        number("page", a.Page[n], b.Page[n]);
        for (const StoredSlot& s : StoredOrder) {
            const int i = SetIndex(s.colour, s.group);
            const uint8_t va = a.SetValues[n][i], vb = b.SetValues[n][i];
            if (va == vb)
                continue;
            // Each side is formatted with its own file's multiplier, so when the multipliers
            // differ the two texts may use different scales.
            out.push_back({n, name, DspColourName(s.colour), DspModeGroupName(s.group),
                           DspValueText(a.Multiplier[n], va), DspValueText(b.Multiplier[n], vb), s.colour,
                           s.group});
        }
    }
    return out;
}

std::string ParamDifferenceLine(const ParamFileDifference& d) {
    // The fields appear in the struct's order, with colour and modeGroup left out.
    return std::to_string(d.param) + "\t" + d.name + "\t" + d.what + "\t" + d.mode + "\t" + d.a + "\t" + d.b;
}

std::optional<ParamFileProblem> ReadParamFileAlone(const std::string& path, TParams& into,
                                                   Diagnostics& found) {
    // A problem found by the file check is returned as it is, before any read takes place.
    if (auto problem = CheckParameterFile(path))
        return problem;
    const auto data = readFile(resolvePathNoCase(path));
    if (!data)
        return ParamFileProblem{0, "Cannot read your parameter file:  " + path};
    // The set is cleared before parsing, so into holds only this file's contents.
    into.ResetSet();
    std::string message;
    if (into.ParseParameterImage(*data, path, &message, &found) != TParams::ParseOutcome::Ok)
        return ParamFileProblem{0, message}; // the check above has already refused what this refuses
    return std::nullopt;
}

std::vector<DspFileDifference> DiffDspAgainstFiles(const std::array<std::optional<DspStoredSet>, 6>& seen,
                                                   const TParams& files) {
    // Parameter 65 in the SSB sets is what a load sends: worked out from 63.
    TParams loaded = files;
    for (int colour = 1; colour <= 3; ++colour)
        loaded.DeriveParam65(colour);
    std::vector<DspFileDifference> out;
    for (const StoredSlot& s : StoredOrder) {
        const auto& set = seen[static_cast<size_t>(SetIndex(s.colour, s.group))];
        // Sets that were never read (nullopt) are skipped entirely.
        if (!set)
            continue;
        for (int p = 11; p <= ParamCount; ++p) {
            if (loaded.Names[p].empty())
                continue;
            // Byte 0 of a DSP set holds parameter 11; for example, parameter 65 is at index 54.
            const uint8_t dsp = (*set)[static_cast<size_t>(p - 11)];
            const uint8_t file = loaded.SetValues[p][SetIndex(s.colour, s.group)];
            if (dsp == file)
                continue;
            // Both texts use the files' multiplier.
            const int m = loaded.Multiplier[p];
            out.push_back({p, loaded.Names[p], s.colour, s.group, dsp, file, DspValueText(m, dsp),
                           DspValueText(m, file)});
        }
    }
    return out;
}

bool WriteDspValuesIntoFiles(TParams& params, const std::vector<DspFileDifference>& diffs, std::string* error,
                             std::vector<std::string>* backups) {
    Diagnostics found;
    // The error is the first diagnostic found while reading, or a generic text when there is none.
    if (!params.LoadParameterFiles(found)) {
        if (error)
            *error = found.empty() ? "The parameter files cannot be read." : found.front().text;
        return false;
    }
    // The files as they are now go to their backups first, byte for byte.
    for (const std::string* path : {&params.UserParamFile, &params.ExtraParamFile}) {
        const std::string real = resolvePathNoCase(*path);
        const auto bytes = readFile(real);
        const std::string backup = BackupPath(real);
        if (!bytes) {
            if (error)
                *error = "Cannot read your parameter file:  " + *path;
            return false;
        }
        if (!writeFileAtomic(backup, *bytes, error))
            return false;
        if (backups)
            backups->push_back(backup);
    }
    // The differences are applied to the freshly read set, so only the listed cells take the DSP's
    // values and every other cell keeps the value now in the files.
    for (const DspFileDifference& d : diffs)
        params.SetValues[d.param][SetIndex(d.colour, d.modeGroup)] = d.dsp;
    return params.SaveParameterFiles(false, error);
}

} // namespace tarnix
