#include <strake/geometry.h>
#include <strake/ids.h>

#include <map>
#include <mutex>

QvDbStub* QvDbStub::forHandle(QvDbHandle handle) {
  if (handle.isNull()) return nullptr;
  // Stubs live as long as the process: ids anywhere may point at them.
  static std::mutex* lock = new std::mutex;
  static auto* stubs = new std::map<uint64_t, QvDbStub*>;
  std::lock_guard<std::mutex> guard(*lock);
  QvDbStub*& slot = (*stubs)[handle.value()];
  if (!slot) slot = new QvDbStub(handle);
  return slot;
}

const QvGeTol QvGeContext::gTol{};
const QvGePoint2d QvGePoint2d::kOrigin{0, 0};
const QvGePoint3d QvGePoint3d::kOrigin{0, 0, 0};
const QvGeExtents2d QvGeExtents2d::kInvalid{};
const QvGeExtents3d QvGeExtents3d::kInvalid{};
const QvGeMatrix3d QvGeMatrix3d::kIdentity{};
