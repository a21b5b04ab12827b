#pragma once
// The platform's named readers that the 2022 class readers use, and the class readers of the
// common readers module. Each named reader reads the stand-in byte form of its value type, the
// form the named-type writers write (strake/standin_values.h, platform/strake/FORMAT.md): ids as
// one uint64 handle, GUIDs as 16 bytes, strings and type ids in the string form, points and
// transforms as their doubles, collections as an int32 count and the items, the opaque value
// structs as their bytes, the document accesses as one uint8 (the stand-in having no document
// to hand out, they give null). The readers whose bodies live elsewhere are reached through
// setElsewhereReader.

#include <gleaner/classes/framework.h>

#include <strake/element_values.h>
#include <strake/geometry.h>
#include <strake/ids.h>

#include <map>
#include <set>

// The classes of the object model these readers read.
struct QvBmCalculatedParamId;
struct QvBmCircuitId;
class QvBmColorId;
struct QvBmEpisodeId;
struct QvBmExternalResourceTypeId;
struct QvBmFailureDefinitionId;
struct QvBmFontId;
class QvBmMaterialId;
struct QvBmNOBLE_DocumentId;
struct QvBmPartitionId;
struct QvBmScheduleFieldId;
struct QvBmWitnessRefId;
class QvBmDatabase;
class QvBmNamedParam;
class QvBmTVPVolatileElementIds;

using ElementIdIntPair = std::pair<QvBmObjectId, int32_t>;
using ElementIdIndexMap = std::map<QvBmObjectId, int32_t>;
using ElementTrackingItem = std::pair<QvBmCategoryId, std::set<QvBmObjectId>>;
using ParamValueMap = std::map<QvBmObjectId, QvLmVariant>;
using VolatileElementIdsArray = QvArray<QvSmartPtr<QvBmTVPVolatileElementIds>>;

// Every named reader this module holds a byte form for, with its value type.
#define GLEANER_NAMED_READERS(X)                                       \
    X(ElementId201120230Reader, QvBmObjectId)                          \
    X(ElementId201120231Reader, QvDbHandle)                            \
    X(GUIDvalue201120230Reader, QvGUID)                                \
    X(AStringWrapper201120230Reader, QvString)                         \
    X(XYZ201120230Reader, QvGePoint3d)                                 \
    X(XYZ201120231Reader, QvGeVector3d)                                \
    X(Trf201120230Reader, QvGeMatrix3d)                                \
    X(ElementIdArrWrapper201120230Reader, QvArray<QvBmObjectId>)       \
    X(ElementIdIntPair201120230Reader, ElementIdIntPair)               \
    X(ElementIdSetWrapperClass201120230Reader, std::set<QvBmObjectId>) \
    X(ElementIdIndexPairSet201120230Reader, ElementIdIndexMap)         \
    X(WitnessRefId201820230Reader, QvBmWitnessRefId)                   \
    X(FailureDefinitionId201120230Reader, QvBmFailureDefinitionId)     \
    X(ScheduleFieldId201320230Reader, QvBmScheduleFieldId)             \
    X(ControlledConstDocAccess201120230Reader, QvBmDatabase*)          \
    X(ControlledDocAccess201120230Reader, QvBmDatabase*)               \
    X(VizudTypeId202120230Reader, QvBmVizudTypeId)                     \
    X(ATime201120230Reader, QvTimeStamp)                               \
    X(EpisodeId201120230Reader, QvBmEpisodeId)                         \
    X(Outline201120230Reader, QvGeExtents3d)                           \
    X(Envelope201120230Reader, QvGeExtents2d)                          \
    X(UV201120230Reader, QvGePoint2d)                                  \
    X(ElementTrackingDataItem201120230Reader, ElementTrackingItem)     \
    X(ContentKey201220230Reader, QvGUID)                               \
    X(ModelIdentity201320230Reader, QvGUID)                            \
    X(ProjectIdentity201520230Reader, QvGUID)                          \
    X(PartitionGUID201120230Reader, QvGUID)                            \
    X(FamElemVisibility201120230Reader, int32_t)                       \
    X(PartitionId201120230Reader, QvBmPartitionId)                     \
    X(ExternalResourceType201520230Reader, QvBmExternalResourceTypeId) \
    X(FontId201120230Reader, QvBmFontId)                               \
    X(MaterialId201120230Reader, QvBmMaterialId)                       \
    X(ColorId201120230Reader, QvBmColorId)                             \
    X(CircuitId201120230Reader, QvBmCircuitId)                         \
    X(NOBLE_DocumentId201620230Reader, QvBmNOBLE_DocumentId)           \
    X(CalculatedParamId201720230Reader, QvBmCalculatedParamId)         \
    X(FamilySizeTableRow201420230Reader, QvArray<QvLmVariant>)         \
    X(ParamStorage201120230Reader, QvLmVariant)                        \
    X(ParamVector201120230Reader, ParamValueMap)                       \
    X(ParameterIdValueMapWrapper201120230Reader, ParamValueMap)

// The named readers of objects: one presence byte per object; 1 makes a new object through the
// class's descriptor, announced to the context's listeners.
#define GLEANER_OBJECT_READERS(X)                            \
    X(NamedParam201120230Reader, QvSmartPtr<QvBmNamedParam>) \
    X(ArrOfTVPVolatileElementIds201620230Reader, VolatileElementIdsArray)

#define GLEANER_NAMED_READER(Name, T)                                              \
    class Name : public QvBmContextualReader<T, QvBmExDynamicTypeReadingContext> { \
    public:                                                                        \
        using QvBmContextualReader::QvBmContextualReader;                          \
        T read(QvStreamBuf* stream) const override;                                \
    };
GLEANER_NAMED_READERS(GLEANER_NAMED_READER)
GLEANER_OBJECT_READERS(GLEANER_NAMED_READER)
#undef GLEANER_NAMED_READER

namespace gleaner {

// The readers whose bodies live outside this module: the common class readers of the common
// readers module, and the 2022 class readers that have no record here. A host installs
// each one it provides; a read through a 2022 one that is not installed raises
// readerNotAvailable.
template <class T>
using ElsewhereReadFunction = T (*)(const Ctx& context, QvStreamBuf* stream);

enum class IndexKind { k2022, kCommon };
void setElsewhereReaderFunction(IndexKind kind, int32_t index, void (*function)());
void (*elsewhereReaderFunction(IndexKind kind, int32_t index))();

template <class T>
void setElsewhereReader(IndexKind kind, int32_t index, ElsewhereReadFunction<T> function) {
    setElsewhereReaderFunction(kind, index, reinterpret_cast<void (*)()>(function));
}

// A common class reader: the one a host installed for the index, else the common readers
// module's.
template <class T>
T commonRead(int32_t index, const Ctx& context, QvStreamBuf* stream, ElsewhereReadFunction<T> module) {
    auto function = reinterpret_cast<ElsewhereReadFunction<T>>(elsewhereReaderFunction(IndexKind::kCommon, index));
    return (function ? function : module)(context, stream);
}

template <class T>
T elsewhereRead(IndexKind kind, int32_t index, const char* what, const Ctx& context, QvStreamBuf* stream) {
    auto function = reinterpret_cast<ElsewhereReadFunction<T>>(elsewhereReaderFunction(kind, index));
    if (!function) readerNotAvailable(what);
    return function(context, stream);
}

}  // namespace gleaner
