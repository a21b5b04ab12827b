// What the fuzz targets share: a check that ends the run loudly (the fuzzer keeps the input), and
// a private file that an input is written to for the parsers that read files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, what)                                                            \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace fuzz {

// A folder of this process's own (in memory where the system allows), made on first use and
// removed at exit.
const std::string& privateFolder();

// Writes the bytes to `name` in the private folder, replacing what was there; returns the path.
std::string writeInput(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzz
