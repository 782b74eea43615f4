#pragma once
// Parameter sets compared: two parameter files with each other (the compare window, "params diff"), and
// the DSP's stored sets with the parameter files (the DSP window's differences list), with what follows
// from that: the DSP's values written into the files.
#include "config/UParams.h"
#include "dsp/DspTransactions.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarnix {

struct ParamFileDifference {
    int param = 0;
    std::string name; // A's name, or B's where A has none
    // "green", "yellow", "red" for a stored value; "defined", "name", "user#", "min", "max", "x", "page"
    std::string what;
    std::string mode;              // "SSB" or "CW" for a stored value, else "-"
    std::string a, b;              // as the grid shows them (stored values with each file's multiplier)
    int colour = 0, modeGroup = 0; // the stored value's set; 0 for the others

    bool operator==(const ParamFileDifference&) const = default;
};

// Every difference between two sets, by parameter: whether it is defined at all (a parameter only one
// set defines gives that line alone), its name, user number, limits, multiplier and page, then its six
// stored values (SSB green, yellow, red, CW green, yellow, red).
std::vector<ParamFileDifference> CompareParamSets(const TParams& a, const TParams& b);
// "number<TAB>name<TAB>what<TAB>mode<TAB>a<TAB>b".
std::string ParamDifferenceLine(const ParamFileDifference& d);

// Reads one parameter file by itself into a fresh set. nullopt when it reads (single fields that do
// not convert are added to found), else why not, as the parameter file check says it.
std::optional<ParamFileProblem> ReadParamFileAlone(const std::string& path, TParams& into,
                                                   Diagnostics& found);

// A stored value of the DSP that the parameter files hold otherwise.
struct DspFileDifference {
    int param = 0;
    std::string name;
    int colour = 0, modeGroup = 0;
    uint8_t dsp = 0, file = 0;
    std::string dspText, fileText; // as the grid shows them

    bool operator==(const DspFileDifference&) const = default;
};

// The parameters 11 to 99 the files define whose stored value differs between the files and a set of
// the DSP that was read (seen, at SetIndex(colour, mode group)). Parameter 65 is compared with the value
// a load sends, worked out from parameter 63.
std::vector<DspFileDifference> DiffDspAgainstFiles(const std::array<std::optional<DspStoredSet>, 6>& seen,
                                                   const TParams& files);

// The parameter files with the DSP's values of the differences written in: the files are read afresh,
// the user's file and "Filters/xparams.kvq" copied byte for byte to their ".BAK" twins, then written by
// the parameter set's own save. False and *error when a file cannot be read, a backup cannot be written
// (nothing else is then written) or the save fails. backups (when given) receives the backups' paths.
bool WriteDspValuesIntoFiles(TParams& params, const std::vector<DspFileDifference>& diffs, std::string* error,
                             std::vector<std::string>* backups = nullptr);

} // namespace tarnix
