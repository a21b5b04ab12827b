// The named readers: each reads its value type's stand-in byte form under its own name as the
// stream tag.
#include "named_readers.h"

#include <strake/qvbm_classes.h>
#include <strake/standin_values.h>

#define GLEANER_STANDIN_READ(Name, T) \
  T Name::read(QvStreamBuf* stream) const { return strake::standin::readValue<T>(#Name, stream); }

GLEANER_STANDIN_READ(ElementId201120230Reader, QvBmObjectId)
GLEANER_STANDIN_READ(ElementId201120231Reader, QvDbHandle)
GLEANER_STANDIN_READ(GUIDvalue201120230Reader, QvGUID)
GLEANER_STANDIN_READ(AStringWrapper201120230Reader, QvString)
GLEANER_STANDIN_READ(XYZ201120230Reader, QvGePoint3d)
GLEANER_STANDIN_READ(XYZ201120231Reader, QvGeVector3d)
GLEANER_STANDIN_READ(Trf201120230Reader, QvGeMatrix3d)
GLEANER_STANDIN_READ(ElementIdArrWrapper201120230Reader, QvArray<QvBmObjectId>)
GLEANER_STANDIN_READ(ElementIdIntPair201120230Reader, ElementIdIntPair)
GLEANER_STANDIN_READ(ElementIdSetWrapperClass201120230Reader, std::set<QvBmObjectId>)
GLEANER_STANDIN_READ(ElementIdIndexPairSet201120230Reader, ElementIdIndexMap)
GLEANER_STANDIN_READ(WitnessRefId201820230Reader, QvBmWitnessRefId)
GLEANER_STANDIN_READ(FailureDefinitionId201120230Reader, QvBmFailureDefinitionId)
GLEANER_STANDIN_READ(ScheduleFieldId201320230Reader, QvBmScheduleFieldId)
GLEANER_STANDIN_READ(ControlledConstDocAccess201120230Reader, QvBmDatabase*)
GLEANER_STANDIN_READ(ControlledDocAccess201120230Reader, QvBmDatabase*)
GLEANER_STANDIN_READ(VizudTypeId202120230Reader, QvBmVizudTypeId)

#undef GLEANER_STANDIN_READ
