#pragma once
// The compose-for-load functions of the loader: run on an object after it has been read, through
// the callbacks that a reader module registers. The stand-in records each call.

#include <strake/export.h>
#include <strake/reading.h>

#include <string>
#include <vector>

// The classes of the object model these functions take.
class QvBmAppInfoManager;
class QvBmAreaPlanTopologiesInterface;
class QvBmCategoryTracking;
class QvBmDBViewSchedule;
class QvBmElement;
class QvBmFamilyBase;
class QvBmIndependentTag;
class QvBmRbsCurve;

STRAKE_API void AppInfoManagerComposeForLoad20182022(QvBmAppInfoManager*, const QvBmExDynamicTypeReadingContext&);
STRAKE_API void AppInfoManagerComposeForLoad20222022(QvBmAppInfoManager*, const QvBmExDynamicTypeReadingContext&);
STRAKE_API void AreaPlanTopologiesInterfaceComposeForLoad20112022(QvBmAreaPlanTopologiesInterface*,
                                                                  const QvBmExDynamicTypeReadingContext&);
STRAKE_API void CategoryTrackingComposeForLoad20152022(QvBmCategoryTracking*, const QvBmExDynamicTypeReadingContext&);
STRAKE_API void DBViewScheduleComposeForLoad20112022(QvBmDBViewSchedule*, const QvBmExDynamicTypeReadingContext&);
STRAKE_API void ElementComposeForLoad20192022(QvBmElement*, const QvBmExDynamicTypeReadingContext&);
STRAKE_API void FamilyBaseComposeForLoad20112022(QvBmFamilyBase*, const QvBmExDynamicTypeReadingContext&);
STRAKE_API void IndependentTagComposeForLoad20222022(QvBmIndependentTag*, const QvBmExDynamicTypeReadingContext&);
STRAKE_API void RbsCurveComposeForLoad20112022(QvBmRbsCurve*, const QvBmExDynamicTypeReadingContext&);

namespace strake::testing {
struct ComposeCall {
    std::string function;
    const void* object;
    const QvBmExDynamicTypeReadingContext* context;
};
// Every compose-for-load call since the last clear, in call order.
STRAKE_API std::vector<ComposeCall> composeCalls();
STRAKE_API void clearComposeCalls();
}  // namespace strake::testing
