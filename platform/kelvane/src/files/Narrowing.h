// The mend after the rename into place: an output given the rights that its target gives then,
// as far as they narrow those that the commit gave it, since a change then may no longer have
// concerned it.
#pragma once

#include <string>

#include "Lent.h"

namespace kelvane::files::detail {

// The output open as `fd`, in place by then, mended to what `now` lends (a new file: what its
// folder gives new files), where it still has the rights that the commit gave it (`given.has`):
// given no more than both those and `now` give, since `now` may have changed after it went into
// place. Rights that the user changed meanwhile are left as they are. What it has is said in
// `given`.
Error MendTo(int fd, Lent now, int staging, const std::string& target, Given& given);

}  // namespace kelvane::files::detail
