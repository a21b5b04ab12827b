#pragma once
// Conversions that some read bodies apply between a reader and a setter or an unused-storage
// member: a colour code made into a colour, a value the setter takes in another type, and the
// variants of maps and sets kept in unused storage.

#include <strake/element_values.h>
#include <strake/ids.h>
#include <strake/variant.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <type_traits>

// The class of the object model a setter takes as an integer.
struct QvBmScheduleFieldId;

namespace gleaner {

// The object model's colour is an opaque 8-byte value: bytes 0-3 hold the RGB word given to
// setRGB, byte 4 the colour method given to setColorMethod (0 when none was given).
uint32_t swapRGB(uint32_t rgb);  // exchanges the red and the blue byte
void setRGB(QvBmCmColor& colour, uint32_t rgb);
void setColorMethod(QvBmCmColor& colour, uint8_t method);
uint32_t rgbOf(const QvBmCmColor& colour);
uint8_t colorMethodOf(const QvBmCmColor& colour);

// A 32-bit colour code as stored: bit 24 set means colour method 200 and no RGB (the other bits
// are not used); otherwise the code, red and blue exchanged, is the RGB.
QvBmCmColor colourFromCode(uint32_t code);
// Every code of an array, once the whole array is read.
template <size_t N>
std::array<QvBmCmColor, N> coloursFromCodes(const std::array<uint32_t, N>& codes) {
    std::array<QvBmCmColor, N> colours{};
    for (size_t i = 0; i < N; ++i) colours[i] = colourFromCode(codes[i]);
    return colours;
}

// What a setter makes of a value read in another type.
inline double readAs(float v, const double*) { return v; }             // widened exactly
QvBmCategoryId readAs(const QvBmObjectId& id, const QvBmCategoryId*);  // the same id
int32_t readAs(const QvBmScheduleFieldId& id, const int32_t*);         // its integer value
// clang-format 14 runs a requires-clause into the declaration it constrains: kept as written.
// clang-format off
// An id of a type of its own (a material or colour id) taken as the element id it holds.
template <class Id>
    requires std::is_base_of_v<QvBmObjectId, Id>
QvBmObjectId readAs(const Id& id, const QvBmObjectId*) {
    return id;
}
// clang-format on
template <class To, class From>
To readAs(const From& v) {
    return readAs(v, static_cast<const To*>(nullptr));
}
// The id a category id holds, and a schedule field id of a given integer value (for the tests
// and the writers of such values).
QvBmObjectId objectIdOf(const QvBmCategoryId& id);
QvBmScheduleFieldId scheduleFieldId(int32_t value);

// Type 269: one QvDbStub* variant per id, in set order.
QvLmVariant setToVariant(const std::set<QvBmObjectId>& ids);
// Type 271: one untyped [key, value] array per entry in key order, the key as its QvDbStub*, the
// value through setToVariant.
QvLmVariant mapToVariant(const std::map<QvBmObjectId, std::set<QvBmObjectId>>& map);

}  // namespace gleaner
