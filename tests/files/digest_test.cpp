// The layer's SHA-256: digests of known texts, fed whole and in pieces, by each way it runs its
// blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Sha256Paths.h"
#include "kelvane/files/Digest.h"

namespace files = kelvane::files;

namespace {

// Texts of the lengths around SHA-256's block borders (55 and 56 bytes: the length still fits
// in the last block or needs another), with their digests.
const std::vector<std::pair<std::string, std::string>>& KnownDigests() {
    auto bytes = [](size_t n) {
        std::string b(n, '\0');
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + 3) % 251);
        return b;
    };
    static const std::vector<std::pair<std::string, std::string>> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {bytes(55), "1deace58c745f3ecadde68a5923f494c3703fa73f0306483ccb898a5826e8d70"},
        {bytes(56), "06dbe23685750e4d3881ded95047abaf93fa8f9c5d3501dc57c717a72ff1398e"},
        {bytes(63), "47fb38b12335c9298d09280515c0666489a189d1554bb0ac1a0740806ce9d8b6"},
        {bytes(64), "dfa798724b1a8014994f363e5da7474ed26ce3757fb29e07aa47ad5a9352d37b"},
        {bytes(65), "dd2eab5a5507d7717c63ce953d9ac61752c21e664425ad1227054722a0d97f69"},
        {bytes(119), "c6e0f435df5d7d265baacca31e0602c00aa22fa6d3819aed664649294c743756"},
        {bytes(120), "17eb8960823a644bde3065620bb9d45931fe8993fd8eb692a17aff0fd725db6a"},
        {bytes(127), "2409a159329f4e770a7d8128130497abb1de01ffb6ad389d97d89ebbeeb7f02c"},
        {bytes(128), "3a9c1e22e20578eebe442238f431befd688bd56698eb7c77d95d3f97d8f58207"},
        {bytes(129), "956f5da998f608be52587f28902b608909b661f99a1b300e3d3046b4f69f6fb5"},
        {bytes(1000), "a9425c416f534025a4e2422bd14adba4ec3d4a68d10c3329be8df612964d2b6e"},
        {bytes(100000), "5889ab642baa09c41570b8888cbf45f3762152cea2490ea6b150208a99c92b10"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}};
    return cases;
}

// Digests of known texts, fed whole and in uneven pieces (the pieces cross the block borders,
// so that both the buffered and the direct ways through are taken), the way the machine picks.
TEST(Conversions, Sha256OfKnownTexts) {
    for (const auto& [text, digest] : KnownDigests()) {
        EXPECT_EQ(files::Sha256Hex(text), digest) << text.size();
        files::Sha256 pieces;
        for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1)
            pieces.Update(text.data() + at, std::min(step, text.size() - at));
        EXPECT_EQ(pieces.HexDigest(), digest) << text.size();
    }
}

// Both ways of running the blocks give the known digests, whichever the machine picks: the
// portable one everywhere, the processor's SHA instructions where it has them.
TEST(Conversions, Sha256OfKnownTextsByEachWay) {
    for (const auto& [text, digest] : KnownDigests())
        EXPECT_EQ(files::detail::Sha256HexWith(files::detail::PortableShaBlocks(), text), digest) << text.size();
    files::detail::Sha256Blocks instructions = files::detail::ShaInstructionBlocks();
    if (!instructions) GTEST_SKIP() << "this processor has no SHA instructions: only the portable way is checked";
    for (const auto& [text, digest] : KnownDigests())
        EXPECT_EQ(files::detail::Sha256HexWith(instructions, text), digest) << text.size();
}

}  // namespace
