// Reading inputs, which must be regular files, and telling files apart.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/LookAlikeTeller.h"

namespace kelvane::files {

// What a file is, by its mode (st_mode): "a regular file", "a folder", "a link", "a FIFO", "a
// character device", "a block device" or "a socket".
const char* KindOf(mode_t mode);

// Opens a file for reading only when it is a regular file: a FIFO, device or folder is refused at
// once, without waiting for a writer. Where nothing has the name, the refusal says what the path
// shows and what its folder holds instead: the name with dots or spaces after it or without
// them, in another of Unicode's normal forms, in another letter case, or written in characters
// that look like its own (through the look-alikes' teller, below).
Result<Fd> OpenRegularFile(const std::string& path);

// The look-alikes' teller (kelvane/files/LookAlikeTeller.h): `teller` (kept, not copied) is asked,
// once a name opens nothing, of the names in its folder where one of the two is not of ASCII
// alone; nullptr, as at the start, asks none. Not to be called while another thread uses the
// file layer.
void UseLookAlikeTeller(const LookAlikeTeller* teller);

// The bytes of a file: `size` of them, followed by the zero bytes of padding asked for.
struct FileBytes {
    std::string bytes;
    size_t size = 0;
};
// The whole of an open file (`name` says which, in an error), which it closes: no further than the
// size that it showed as the read began (one that grows meanwhile is refused). `stop`, where
// given, is asked between its reads, and a read that it stops is refused.
Result<FileBytes> ReadOpenFile(Fd file, const std::string& name, size_t padding = 0,
                               const std::function<bool()>& stop = {});
// The whole of a regular file.
Result<std::string> ReadRegularFile(const std::string& path);

// Only a look that says so (no such file, a folder of the path that is no folder, a name too long
// for any file) says that nothing has a name: one that fails otherwise (EIO, EACCES, ENOMEM) is
// an error that names the file and the cause, never a no.

// Whether something has the name `path` (links followed).
Result<bool> Exists(const std::string& path);
// Whether `path` leads to a regular file (links followed).
Result<bool> IsRegularFile(const std::string& path);
// Whether `path` is a folder itself, not a link to one; no also when the look fails, for a caller
// whose next step looks at the name again and says that failure.
bool IsRealFolder(const std::string& path);

// The first of `outputs` that is one of `inputs` (links followed), with the input it is.
Result<std::optional<std::pair<std::string, std::string>>> FindOutputThatIsAnInput(
    const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

}  // namespace kelvane::files
