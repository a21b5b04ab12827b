// Core library stand-in: the store that reads and writes a database's content, so that the
// on-disk form can change without touching the databases or their callers.
#pragma once

#include <memory>
#include <string>

#include "kelvane/files/Fd.h"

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
    // Reads the open file (`name` says which, in an error); false when it cannot be read or is
    // not a database of the expected kind.
    virtual bool Load(files::Fd file, const std::string& name, DatabaseKind kind, DatabaseContent& out,
                      std::string& error) = 0;
    // Writes the content into the file and finishes it, for its writer to put in place; false
    // when it cannot be written.
    virtual bool Save(files::PendingFile& file, const DatabaseContent& content, std::string& error) = 0;
};

// The JSON form described in FORMAT.md.
std::shared_ptr<DatabaseStore> MakeJsonDatabaseStore();

}  // namespace kelvane
