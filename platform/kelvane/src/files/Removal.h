// Removing what the layer made: its folders and everything in them, never following a link, and
// why a file could not be removed where an attribute that chattr(1) set tells.
#pragma once

#include <string>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// Why a removal did not go through (none: it did), and whether an attribute that chattr(1) set
// explains it (NotRemoved), as `error` then says with the way out: what stays goes once the
// attribute is taken off.
struct RemovalFailure {
    Error error;
    bool byAttribute = false;

    explicit operator bool() const { return bool(error); }
};

// Why the file `name` of the folder `dir` (at `folder`) could not be removed (EPERM, the failure
// `failure`), where an attribute tells: the file's own, a regular file's (a backup, a hard link of
// a target made immutable while its commit ran, a journal), or else the folder's (a staging folder
// made append-only), said with the attribute and the way out. The failure as it is where neither.
RemovalFailure NotRemoved(Error failure, int dir, const std::string& name, const std::string& path,
                          const std::string& folder);

// Removes everything in the open folder at `path`, never following a link; its marker last, so
// that until it is empty it is never without one. `marker`, the run's own descriptor of it, is
// closed once the marker's name is gone (its lock held until then, so that a run making the
// folder sees it taken), before the folder is removed: a FUSE or NFS mount keeps a removed open
// file under a hidden name in its folder until it is closed.
RemovalFailure RemoveContents(const Fd& folder, const std::string& path, Fd* marker = nullptr);
// Removes the folder `name` below `dir` (at `path`), emptied by RemoveContents, as rmdir(2) does
// (the error's code ENOENT when nothing has the name). `markerClosed`: its marker was closed last.
// A FUSE mount drops the hidden name of a removed file that was open once it has handled the
// file's close, which it may do after close(2) returned: a removal refused as of a folder not
// empty is then tried again for a moment.
Error RemoveEmptiedFolder(int dir, const char* name, const char* action, const std::string& path, bool markerClosed);
// Removes the folder `name` below `dir` (at `path`) and everything in it, never following a link
// (closing `marker` as RemoveContents does); nothing of the name is no error.
Error RemoveTreeAt(int dir, const std::string& name, const std::string& path, Fd* marker = nullptr);

}  // namespace kelvane::files::detail
