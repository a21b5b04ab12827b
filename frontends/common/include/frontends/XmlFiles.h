// What every XML file that the front ends write shares.
#pragma once

namespace frontends {

// The default namespace of the root element, the same in both programs.
inline constexpr const char* kMakerNamespace = "urn:kelvane:pivralink";

}  // namespace frontends
