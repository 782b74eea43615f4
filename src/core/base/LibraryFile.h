#pragma once
// A shared library checked before it is loaded: an interrupted copy leaves a file whose header is
// intact but whose segments end past the end of the file, and the dynamic loader maps such a file
// without a word; the first touch of a missing page then kills the process (SIGBUS).
#include <string>

namespace tarnix {

// Empty when the file is a whole ELF shared library of this machine's kind (every segment and the
// section table inside the file); else what is wrong, in words for a message.
std::string libraryFileProblem(const std::string& path);

} // namespace tarnix
