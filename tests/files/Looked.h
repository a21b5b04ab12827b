// For a test that checks whether a call failed and not why: in the sanitized build a failure that
// no one looks at stops the test (kelvane/Error.h), so these let it go.
#pragma once

#include "kelvane/Error.h"

namespace fetest {

// Whether the error is one.
inline bool Failed(const kelvane::Error& e) {
    e.Drop();
    return static_cast<bool>(e);
}

// The result of a call of `object`, whose Failure() is let go.
template <typename R, typename T>
R ResultAlone(R result, const T& object) {
    object.Failure().Drop();
    return result;
}

}  // namespace fetest
