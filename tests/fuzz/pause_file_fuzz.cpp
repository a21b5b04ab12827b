// Outfeed's pause file against hostile files, through the loader a resumed export calls. A load
// answers true or false: what is refused says why; what loads is written back as
// the program writes it and must read back to the same document.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "outfeed/RvtExportDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("input.pause", data, size);
    outfeed::RvtExportDictionary first;
    if (!first.Load(path)) {
        FUZZ_CHECK(!first.Failure().Text().empty(), "a refusal says why");
        return 0;
    }
    FUZZ_CHECK(first.IsPauseLoaded(), "a loaded pause file says so");
    const std::string written = first.Document();
    const std::string again =
        fuzz::writeInput("again.pause", reinterpret_cast<const uint8_t*>(written.data()), written.size());
    outfeed::RvtExportDictionary second;
    FUZZ_CHECK(second.Load(again), "a written pause file loads");
    FUZZ_CHECK(second.Document() == written, "a written pause file reads back to what was written");
    return 0;
}
