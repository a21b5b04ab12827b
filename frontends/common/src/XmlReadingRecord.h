// A reading of a file's bytes in one of the common encodings, and what the file's declaration
// names: the records that the readings' rooms share, below each of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace frontends::xmltext {

// How one of the common encodings reads bytes that it reads whole.
struct Reading {
    size_t odd;
    std::string_view name;
    std::string text;
    // How odd it reads as the file's declaration weighs it (Weighing): as `odd` but for GB18030's
    // reading of a file weighed as Chinese.
    size_t weighed = 0;
};

// How the readings of a file are weighed, by what its declaration names.
enum class Weighing {
    AsAnyFile,
    // A file declared GB2312 or GBK, which often holds characters of GBK or GB18030: GB18030's
    // reading counts the hanzi that Chinese does not commonly write in place of its characters
    // outside GB2312 (OddOfItsEncoding).
    AsChinese,
};

// The encoding that a file's XML declaration names (EightBitDeclared), and how its readings are
// weighed: read once for all that is said of the file.
struct Declared {
    std::string name;
    Weighing weighing = Weighing::AsAnyFile;
};
Declared DeclaredIn(std::string_view bytes);

}  // namespace frontends::xmltext
