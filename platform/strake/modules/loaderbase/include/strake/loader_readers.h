#pragma once
// Named readers of the loader that some 2022 class readers inherit their read from. Their byte
// forms are the stand-in's own (modules/READERS.md); each reads with the context it carries.

#include <strake/export.h>
#include <strake/primitives.h>
#include <strake/reading.h>

#include <map>
#include <memory>
#include <utility>

// The classes of the object model these readers read.
class QvBmGeomRef;
class QvBmHeldRebarInstance;
struct QvBmHeldRebarInstanceKey;
class QvBmPick;
class QvBmSerializedPickSet;
class QvBmTableData;

#define STRAKE_LOADER_READER(Name, T)                                                         \
    class STRAKE_API Name : public QvBmContextualReader<T, QvBmExDynamicTypeReadingContext> { \
    public:                                                                                   \
        using QvBmContextualReader::QvBmContextualReader;                                     \
        ~Name() override;                                                                     \
        T read(QvStreamBuf* stream) const override;                                           \
    };

STRAKE_LOADER_READER(ESField201220230Reader, QvLmProperty*)
STRAKE_LOADER_READER(ESSchema202120230Reader, QvLmClass*)
STRAKE_LOADER_READER(IdentifierSource201120230Reader, QvDbHandle)
STRAKE_LOADER_READER(TriangulationFixedVert201120230Reader, QvGePoint3d)
STRAKE_LOADER_READER(TableData201220230Reader, QvSmartPtr<QvBmTableData>)
using QvBmLoadedFamilyInfoValue = std::pair<QvBmObjectId, QvArray<QvGUID>>;
STRAKE_LOADER_READER(LoadedFamilyInfo201320230Reader, QvBmLoadedFamilyInfoValue)
using QvBmGeomRefMap = std::map<QvSmartPtr<QvBmGeomRef>, QvSmartPtr<QvBmGeomRef>>;
STRAKE_LOADER_READER(GeomRefMap201120230Reader, QvBmGeomRefMap)
using QvBmHeldRebarInstanceMap = std::map<QvBmHeldRebarInstanceKey, QvSmartPtr<QvBmHeldRebarInstance>>;
STRAKE_LOADER_READER(HeldRebarInstanceMap201320230Reader, QvBmHeldRebarInstanceMap)
using QvBmPickToPickMap = std::map<QvSmartPtr<QvBmPick>, QvSmartPtr<QvBmPick>>;
STRAKE_LOADER_READER(PickToAdjacentPickMap201120230Reader, QvBmPickToPickMap)
STRAKE_LOADER_READER(PickToPickMap201120230Reader, QvBmPickToPickMap)
using QvBmPickToPickSetMap = std::map<QvSmartPtr<QvBmPick>, QvSmartPtr<QvBmSerializedPickSet>>;
STRAKE_LOADER_READER(PickToAdjacentPicksMap201120230Reader, QvBmPickToPickSetMap)
STRAKE_LOADER_READER(PickToPickSetMap201120230Reader, QvBmPickToPickSetMap)
using QvBmParamSetMap = std::map<QvBmObjectId, QvLmVariant>;
STRAKE_LOADER_READER(ParamSet201120230Reader, QvBmParamSetMap)

#undef STRAKE_LOADER_READER

namespace strake::loader {
// The extensible-storage schemas the stand-in readers name: one class per name for the whole
// process, and one property per field name of a schema, made on first use. One load (the reads
// over one unused-storage container; the reads without one count as one load) makes a bounded
// number of them: past it a new name of that load raises QvError 145.
STRAKE_API QvLmClass* storageSchema(const QvString& name,
                                    const std::shared_ptr<QvBmUnusedStoragesContainer>& load = {});
STRAKE_API QvLmProperty* storageField(const QvString& schema, const QvString& field,
                                      const std::shared_ptr<QvBmUnusedStoragesContainer>& load = {});
}  // namespace strake::loader
