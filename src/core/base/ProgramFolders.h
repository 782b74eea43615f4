#pragma once
// The folders of the running program's read-only files (share/) and of its modules, chosen the same
// way: an environment variable that names one wins; a program inside the build tree reads the build's
// own folder; an installed one reads the folder beside its bin/, else the install prefix's.
#include <string>

namespace tarnix {

std::string programFolder(const char* overrideVariable, const std::string& buildFolder,
                          const std::string& fromBin, const std::string& installed);

} // namespace tarnix
