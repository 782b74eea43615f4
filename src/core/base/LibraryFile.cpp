/*
 * Checks a shared library's ELF header, program header table and section table against the file's
 * size, reading only the header and the program headers. The header types follow the pointer width
 * of this build, so only libraries of its class and byte order pass. The first problem found is
 * returned as a sentence, and an empty string means the file is whole.
 */
#include "base/LibraryFile.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace tarnix {

namespace {

#if UINTPTR_MAX == UINT64_MAX
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char NativeClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char NativeClass = ELFCLASS32;
#endif

constexpr unsigned char nativeData() {
    return std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
}

std::string cutShort(uint64_t need, uint64_t size) {
    return "the file is cut short (" + std::to_string(size) + " bytes, its contents reach to byte " +
           std::to_string(need) + "); it was probably copied incompletely";
}

} // namespace

std::string libraryFileProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return "the file cannot be read";
    const auto end = in.tellg();
    if (end < 0)
        return "the file cannot be read";
    const uint64_t size = static_cast<uint64_t>(end);
    in.seekg(0);
    Ehdr h{};
    if (size < sizeof h || !in.read(reinterpret_cast<char*>(&h), sizeof h))
        return size < SELFMAG ? cutShort(sizeof h, size) : "it is not a shared library";
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0)
        return "it is not a shared library";
    if (h.e_ident[EI_CLASS] != NativeClass || h.e_ident[EI_DATA] != nativeData() || h.e_type != ET_DYN)
        return "it is a library for another kind of machine";
    if (h.e_phentsize != sizeof(Phdr) || h.e_phnum == 0)
        return "its header is damaged";
    // For 64-bit, a table at offset 64 with 9 entries of 56 bytes ends at 64 + 504 = 568.
    const uint64_t tableEnd = uint64_t(h.e_phoff) + uint64_t(h.e_phnum) * sizeof(Phdr);
    if (tableEnd > size)
        return cutShort(tableEnd, size);
    std::vector<Phdr> segments(h.e_phnum);
    in.seekg(static_cast<std::streamoff>(h.e_phoff));
    if (!in.read(reinterpret_cast<char*>(segments.data()),
                 static_cast<std::streamsize>(tableEnd - h.e_phoff)))
        return "the file cannot be read";
    // reach starts at the table's end, and each segment's end can only raise it.
    uint64_t reach = tableEnd;
    for (const Phdr& p : segments) {
        if (p.p_type == PT_NULL)
            continue;
        const uint64_t last = uint64_t(p.p_offset) + uint64_t(p.p_filesz);
        // A sum that wraps past 2^64 comes out below the offset, so a wrapped segment counts as
        // damage.
        if (last < p.p_offset)
            return "its header is damaged";
        reach = std::max(reach, last);
    }
    // The section table comes last in the file: the last bytes a copy writes.
    if (h.e_shnum != 0)
        reach = std::max(reach, uint64_t(h.e_shoff) + uint64_t(h.e_shnum) * uint64_t(h.e_shentsize));
    if (reach > size)
        return cutShort(reach, size);
    return {};
}

} // namespace tarnix
