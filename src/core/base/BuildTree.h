#pragma once
// Where this build lies, for finding the read-only program files (shareFolder). The values are
// generated at configure time into one source of their own, so the absolute paths of the build machine
// stay out of every other compile command and out of the installed program's decisions.
namespace tarnix::buildtree {

extern const char kBuildDir[];     // the build folder; programs running from inside it are builds
extern const char kSourceShare[];  // the source tree's share/, read by builds
extern const char kShareFromBin[]; // the installed share/tarnix relative to the installed bin/
extern const char kInstallShare[]; // the configured install prefix's share/tarnix
// The same for the program's modules (the parts loaded on first use).
extern const char kBuildModules[];   // the build's modules/, read by builds
extern const char kModulesFromBin[]; // the installed lib/tarnix relative to the installed bin/
extern const char kInstallModules[]; // the configured install prefix's lib/tarnix

} // namespace tarnix::buildtree
