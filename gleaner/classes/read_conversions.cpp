/*
 * Converts values between the form a reader returns and the form a setter or unused storage takes.
 * Colour codes pass through swapRGB and setRGB into a colour object. The readAs overloads are
 * chosen by the type of their unnamed pointer argument, which is null and never dereferenced. Sets
 * and maps become nested variant arrays, the map conversion building on the set one.
 */
#include <gleaner/classes/read_conversions.h>

#include <strake/qvbm/QvBmScheduleFieldId.h>

#include <cstring>

namespace gleaner {

static_assert(sizeof(QvBmScheduleFieldId::bytes) >= sizeof(int32_t), "a schedule field id holds an integer");

// Swapping twice restores the word; 0x00112233 becomes 0x00332211.
uint32_t swapRGB(uint32_t rgb) { return (rgb & 0xFF00FF00u) | ((rgb & 0xFFu) << 16) | ((rgb >> 16) & 0xFFu); }

// The RGB word holds red in bits 16-23, green in 8-15 and blue in 0-7.
void setRGB(QvBmCmColor& colour, uint32_t rgb) { colour.setRGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

void setColorMethod(QvBmCmColor& colour, uint8_t method) { colour.setColorMethod(method); }

uint32_t rgbOf(const QvBmCmColor& colour) {
    return (uint32_t(colour.red()) << 16) | (uint32_t(colour.green()) << 8) | uint32_t(colour.blue());
}

uint8_t colorMethodOf(const QvBmCmColor& colour) { return uint8_t(colour.colorMethod()); }

QvBmCmColor colourFromCode(uint32_t code) {
    QvBmCmColor colour{};
    // Code 0x000000FF swaps to 0x00FF0000, pure red; 0x010000FF sets only the method.
    if (code & 0x01000000u) setColorMethod(colour, 200);
    else setRGB(colour, swapRGB(code));
    return colour;
}

QvBmCategoryId readAs(const QvBmObjectId& id, const QvBmCategoryId*) { return QvBmCategoryId(id); }

int32_t readAs(const QvBmScheduleFieldId& id, const int32_t*) {
    int32_t v;
    // Copying bytes avoids alignment and aliasing trouble; scheduleFieldId writes the same leading
    // bytes, so values round-trip.
    std::memcpy(&v, id.bytes, sizeof v);
    return v;
}

QvBmObjectId objectIdOf(const QvBmCategoryId& id) { return id; }

QvBmScheduleFieldId scheduleFieldId(int32_t value) {
    QvBmScheduleFieldId out{};
    std::memcpy(out.bytes, &value, sizeof value);
    return out;
}

QvLmVariant setToVariant(const std::set<QvBmObjectId>& ids) {
    QvArray<QvLmVariant> items;
    if (!ids.empty()) items.reserve(int32_t(ids.size()));
    for (const QvBmObjectId& id : ids) items.append(QvLmVariant(id.stub()));
    return QvLmVariant(QvLmVariant::kObjectIdArray, items);
}

QvLmVariant mapToVariant(const std::map<QvBmObjectId, std::set<QvBmObjectId>>& map) {
    QvArray<QvLmVariant> entries;
    if (!map.empty()) entries.reserve(int32_t(map.size()));
    // A key with an empty set still yields an entry, paired with an empty id array.
    for (const auto& [key, value] : map) {
        QvArray<QvLmVariant> pair;
        pair.reserve(2);
        pair.append(QvLmVariant(key.stub()));
        pair.append(setToVariant(value));
        entries.append(QvLmVariant(pair));
    }
    return QvLmVariant(QvLmVariant::kMap, entries);
}

}  // namespace gleaner
