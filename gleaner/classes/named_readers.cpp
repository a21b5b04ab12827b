// The named readers: each reads its value type's stand-in byte form under its own name as the
// stream tag.
#include <gleaner/classes/named_readers.h>

#include <strake/qvbm/QvBmCalculatedParamId.h>
#include <strake/qvbm/QvBmCircuitId.h>
#include <strake/qvbm/QvBmEpisodeId.h>
#include <strake/qvbm/QvBmExternalResourceTypeId.h>
#include <strake/qvbm/QvBmFailureDefinitionId.h>
#include <strake/qvbm/QvBmFontId.h>
#include <strake/qvbm/QvBmNOBLE_DocumentId.h>
#include <strake/qvbm/QvBmNamedParam.h>
#include <strake/qvbm/QvBmPartitionId.h>
#include <strake/qvbm/QvBmScheduleFieldId.h>
#include <strake/qvbm/QvBmTVPVolatileElementIds.h>
#include <strake/qvbm/QvBmWitnessRefId.h>
#include <strake/standin_values.h>

// The tag is the class name turned into a string, so renaming a reader class also changes the tag
// passed for its values.
#define GLEANER_STANDIN_READ(Name, T) \
    T Name::read(QvStreamBuf* stream) const { return strake::standin::readValue<T>(#Name, stream); }
GLEANER_NAMED_READERS(GLEANER_STANDIN_READ)
#undef GLEANER_STANDIN_READ

namespace {

// Any nonzero presence byte counts as present; zero gives a null pointer. Nothing after that byte
// is read here.
template <class T>
QvSmartPtr<T> presentObject(const gleaner::Ctx& ctx, const char* tag, QvStreamBuf* stream) {
    if (!strake::standin::readValue<uint8_t>(tag, stream)) return QvSmartPtr<T>();
    bool created = false;
    // Dropping the context's target makes takeOrCreate build a new object each time. With the
    // target kept, every array item would resolve to that same object.
    return gleaner::takeOrCreate<T>(gleaner::noTarget(ctx).makeContext(), created);
}

}  // namespace

QvSmartPtr<QvBmNamedParam> NamedParam201120230Reader::read(QvStreamBuf* stream) const {
    return presentObject<QvBmNamedParam>(m_context, "NamedParam201120230Reader", stream);
}

VolatileElementIdsArray ArrOfTVPVolatileElementIds201620230Reader::read(QvStreamBuf* stream) const {
    const char* tag = "ArrOfTVPVolatileElementIds201620230Reader";
    const int32_t count = strake::standin::readCount<uint8_t>(tag, stream);
    VolatileElementIdsArray objects;
    if (count > 0) objects.reserve(count);
    // An absent item is appended as null, not skipped, so indexes match the stream: presence bytes
    // 1, 0, 1 give object, null, object. Count and items share the array reader's tag.
    for (int32_t i = 0; i < count; ++i)
        objects.append(presentObject<QvBmTVPVolatileElementIds>(m_context, tag, stream));
    return objects;
}
