// The two ways the layer's SHA-256 runs its blocks, each to be had whichever the machine picks,
// so that both are checked on every machine.
#pragma once

#include "kelvane/files/Digest.h"

namespace kelvane::files::detail {

// With the processor's SHA instructions; null where the processor lacks them.
Sha256Blocks ShaInstructionBlocks();
// Without them, on any processor.
Sha256Blocks PortableShaBlocks();

}  // namespace kelvane::files::detail
