#include "gleaner/classes/read_conversions.h"

#include <cstring>

namespace gleaner {

static_assert(sizeof(QvBmCmColor::bytes) >= 5, "the colour keeps an RGB word and a method");
static_assert(sizeof(QvBmCategoryId::bytes) == sizeof(QvBmObjectId), "a category id holds an element id");
static_assert(sizeof(QvBmScheduleFieldId::bytes) >= sizeof(int32_t), "a schedule field id holds an integer");

uint32_t swapRGB(uint32_t rgb) {
  return (rgb & 0xFF00FF00u) | ((rgb & 0xFFu) << 16) | ((rgb >> 16) & 0xFFu);
}

void setRGB(QvBmCmColor& colour, uint32_t rgb) { std::memcpy(colour.bytes, &rgb, sizeof rgb); }

void setColorMethod(QvBmCmColor& colour, uint8_t method) { colour.bytes[4] = method; }

uint32_t rgbOf(const QvBmCmColor& colour) {
  uint32_t rgb;
  std::memcpy(&rgb, colour.bytes, sizeof rgb);
  return rgb;
}

uint8_t colorMethodOf(const QvBmCmColor& colour) { return colour.bytes[4]; }

QvBmCmColor colourFromCode(uint32_t code) {
  QvBmCmColor colour{};
  if (code & 0x01000000u) setColorMethod(colour, 200);
  else setRGB(colour, swapRGB(code));
  return colour;
}

QvBmCategoryId readAs(const QvBmObjectId& id, const QvBmCategoryId*) {
  QvBmCategoryId out{};
  std::memcpy(out.bytes, &id, sizeof id);
  return out;
}

int32_t readAs(const QvBmScheduleFieldId& id, const int32_t*) {
  int32_t v;
  std::memcpy(&v, id.bytes, sizeof v);
  return v;
}

QvBmObjectId objectIdOf(const QvBmCategoryId& id) {
  QvBmObjectId out;
  std::memcpy(&out, id.bytes, sizeof out);
  return out;
}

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
