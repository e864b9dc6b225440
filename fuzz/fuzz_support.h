#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tests/reference.h"

// Shared pieces of the fuzz targets: invariant checks that stop the run with a message, and a
// private working folder for targets that run a tool's whole logic on files.
namespace fuzz {

[[noreturn]] inline void broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::fuzz::broken(#condition, __FILE__, __LINE__))

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Fuzzer bytes split at each 0x1E byte into at most `most` + 1 parts: a definition list and the
// fragments named 1, 2, ... of the targets that assemble a song list.
inline std::vector<std::string_view> parts_of(std::string_view rest, std::size_t most) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t cut = rest.find('\x1e');
        if (cut == std::string_view::npos || parts.size() == most) {
            parts.push_back(rest);
            return parts;
        }
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
}

// Moves into a fresh folder of its own, and sends the tools' messages to the null device.
inline void enter_scratch_dir() {
    namespace fs = std::filesystem;
    std::random_device seed;
    fs::path folder;
    do folder = fs::temp_directory_path() / ("tunetools-fuzz-" + std::to_string(seed()));
    while (!fs::create_directory(folder));
    fs::current_path(folder);
#ifdef _WIN32
    HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE || !SetStdHandle(STD_OUTPUT_HANDLE, null)) std::abort();
#else
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) std::abort();
    close(null);
#endif
}

inline void write_file(const char* name, std::string_view bytes) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

inline std::string read_file(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) std::abort();
    std::string bytes;
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
    std::fclose(f);
    return bytes;
}

inline std::size_t count_of(std::string_view text, char c) {
    std::size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

// Every CR is followed by LF and every LF follows a CR.
inline bool crlf_only(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

}  // namespace fuzz
