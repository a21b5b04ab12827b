// Which of the changes pending at a power loss reach the disk, for the model file system's
// power-loss tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace fetest {

// Which of `n` pending changes reach the disk: every choice while there are few, else the
// extremes, each one alone, each one missing, and a fixed sample of the rest.
inline std::vector<std::vector<bool>> Choices(size_t n) {
    std::vector<std::vector<bool>> choices;
    if (n <= 10) {
        for (uint32_t mask = 0; mask < (1u << n); ++mask) {
            std::vector<bool> kept(n);
            for (size_t i = 0; i < n; ++i) kept[i] = mask >> i & 1;
            choices.push_back(kept);
        }
        return choices;
    }
    choices.emplace_back(n, false);
    choices.emplace_back(n, true);
    for (size_t i = 0; i < n; ++i) {
        choices.emplace_back(n, false);
        choices.back()[i] = true;
        choices.emplace_back(n, true);
        choices.back()[i] = false;
    }
    std::mt19937 random(12345);
    for (int k = 0; k < 512; ++k) {
        std::vector<bool> kept(n);
        for (size_t i = 0; i < n; ++i) kept[i] = random() & 1;
        choices.push_back(kept);
    }
    return choices;
}

}  // namespace fetest
