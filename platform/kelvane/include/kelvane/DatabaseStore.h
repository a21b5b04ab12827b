// Core library stand-in: the store that reads and writes a database's content, so that the
// on-disk form can change without touching the databases or their callers.
#pragma once

#include <memory>
#include <string>

#include "kelvane/Error.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/Reading.h"

namespace kelvane {

namespace files {
class PendingFile;
}

// What the store reads and writes (ElementData.h): the core, which holds the store, needs
// nothing of it.
struct DatabaseContent;
enum class DatabaseKind;

// Reads and writes database content; the databases' loads and saves call nothing else.
class DatabaseStore {
public:
    virtual ~DatabaseStore() = default;
    // Reads the open file (`name` says which, in an error) into `out`; an error when it cannot be
    // read or is not a database of the expected kind.
    virtual Error Load(files::Fd file, const std::string& name, DatabaseKind kind, DatabaseContent& out) = 0;
    // The same of a file's bytes read whole already (by a caller that looks at them first, for a
    // digest), read where they are when kDatabaseReadPadding zero bytes follow them.
    virtual Error Load(const files::FileBytes& file, const std::string& name, DatabaseKind kind,
                       DatabaseContent& out) = 0;
    // Writes the content into the file and finishes it, for its writer to put in place; an error
    // when it cannot be written.
    virtual Error Save(files::PendingFile& file, const DatabaseContent& content) = 0;
};

// The zero bytes after a file's bytes (files::ReadOpenFile's padding) by which the JSON store reads
// them in place, without a copy.
inline constexpr size_t kDatabaseReadPadding = 64;

// The JSON form described in FORMAT.md.
std::shared_ptr<DatabaseStore> MakeJsonDatabaseStore();

}  // namespace kelvane
