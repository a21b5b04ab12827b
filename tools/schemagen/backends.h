// The backends: each turns the validated model into one kind of output.
#pragma once

#include "model.h"

#include <iosfwd>
#include <string>

namespace schemagen {

// Writes a generated file only when its text changed, so that the build recompiles only what
// the schema change reaches.
void writeIfChanged(const std::string& path, const std::string& text);

void emitList(const Side& side, std::ostream& out);

// Writes the stand-in object model of every class of every side into dir; returns the files.
std::vector<std::string> emitObjectModel(const Model& model, const std::string& dir);

// Writes the platform's named-type writers of a write side into dir (header and source).
std::vector<std::string> emitNamedWriters(const Side& side, const std::string& dir);

// Records per generated class-writer source; quillset/CMakeLists.txt counts the same way.
constexpr size_t kWriterPartSize = 50;

// Writes the class writers of a write side into dir: one header, the property names, and for
// each schema file sources of at most partSize records (<stem>_0.cpp, <stem>_1.cpp, ...).
std::vector<std::string> emitWriters(const Side& side, const std::string& dir, size_t partSize = kWriterPartSize);

// The reader module's registration, compose thunks and property-name strings, from the reader
// tables; returns the files.
std::vector<std::string> emitReaderRegistration(const Model& model, const std::string& dir);

// The reader entry functions, kReaderEntriesPerFile indices per source; notBuilt receives the
// number of registered indices whose read body is not generated yet.
inline constexpr size_t kReaderEntriesPerFile = 150;
std::vector<std::string> emitReaderEntries(const Model& model, const std::string& dir, int& notBuilt);

// Writes the class readers of a read side into dir: readers2022.h and one source per schema file;
// returns the files.
std::vector<std::string> emitReaders(const Side& side, const std::string& dir);

}  // namespace schemagen
