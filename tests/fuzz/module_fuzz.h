#pragma once
// What the targets of the modules share: the class index an input picks, and the check that a
// call through a module releases every object it made.

#include <strake/container.h>
#include <strake/module.h>
#include <strake/rxobject.h>

#include <cstdint>
#include <vector>

#include "fuzz_check.h"

namespace fuzz {

// The class container of the module of that name, loaded through the platform's loader.
inline QvSmartPtr<QvBm::Format::ClassesContainer> moduleContainer(const char16_t* name) {
    auto* loaded = dynamic_cast<QvBmFormatIOModule*>(qvrxLoadModule(QvString(name)));
    FUZZ_CHECK(loaded, "the module loads");
    QvSmartPtr<QvBm::Format::ClassesContainer> container = loaded->container();
    FUZZ_CHECK(container, "the module has a container");
    return container;
}

// The index that the input's first two bytes pick (little-endian, modulo the number of indices).
inline uint32_t pickedIndex(const std::vector<uint32_t>& indices, const uint8_t* data) {
    return indices[(data[0] | (uint32_t(data[1]) << 8)) % indices.size()];
}

// Runs `call`, which must release every object of the object system it made. A first call may
// fill caches that live as long as the process; a second one must not leave anything behind.
template <class Call>
void checkObjectsReleased(Call call) {
    const int64_t objects = strake::testing::liveObjects();
    call();
    if (strake::testing::liveObjects() != objects) {
        const int64_t again = strake::testing::liveObjects();
        call();
        FUZZ_CHECK(strake::testing::liveObjects() == again, "every object the call made is released");
    }
}

}  // namespace fuzz
