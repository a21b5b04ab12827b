// Text and type helpers of the generator, in one place: trimming and splitting, the spellings of
// C++ types (as the schema spells them, their identity, their C++ form) and file names.
#pragma once

#include <string>
#include <vector>

namespace schemagen {

std::string trim(const std::string& s);
bool startsWith(const std::string& s, const std::string& prefix);
bool endsWith(const std::string& s, const std::string& suffix);
// Splits at every `sep`, trimming each part; "a|" gives {"a", ""}.
std::vector<std::string> split(const std::string& s, char sep);
// Splits at the commas outside <>, () and [], trimming each part.
std::vector<std::string> splitTop(const std::string& s);
bool isIdent(const std::string& s);
// A decimal number of at most nine digits; false for anything else.
bool toInt(const std::string& s, int& out);

// The file name without folders, and without its last extension.
std::string baseName(const std::string& path);
std::string stemOf(const std::string& file);
// The folders and the name of a path, without empty parts.
std::vector<std::string> parts(const std::string& path);
// "file:line: ".
std::string loc(const std::string& file, int line);

// ---- types ------------------------------------------------------------------------------------

// One blank after each comma, none around brackets: the tables spell types alike but not
// always with the same blanks.
std::string normType(const std::string& t);
// Splits "A<x, y>" into "A" and {"x", "y"}; false when t has no template arguments.
bool splitTemplate(const std::string& t, std::string& head, std::vector<std::string>& args);
// The element type a collection form hands to its element form: E of QvArray/std::set/
// std::array, std::pair<K, V> of std::map.
bool elementType(const std::string& t, std::string& elem, std::string& container);
bool isEnumType(const std::string& t);
// The identity of a type: the SDK's 32-bit `long` as int32, allocator and comparator arguments
// dropped.
std::string canonType(const std::string& t);
// The C++ spelling: the schema's integers as <cstdint> types, `long` as the SDK's 32 bits.
std::string cppType(const std::string& t);
// The C++ spelling of a type's identity.
std::string cppValueType(const std::string& t);
// A const reference to a value of type t ("QvBmDatabase* const&" for a pointer).
std::string constRef(const std::string& t);
// The names QvBm<X> that a type names, with whether each stands behind a QvSmartPtr or a raw
// pointer (`pointed`) or by value; enumerations QvBm::X::Enum are not names of classes.
struct NamedType {
    std::string name;  // without QvBm
    bool pointed = false;
};
std::vector<NamedType> namedTypes(const std::string& t);
// The enumerations QvBm::X::Enum a type names (X).
std::vector<std::string> namedEnums(const std::string& t);

}  // namespace schemagen
