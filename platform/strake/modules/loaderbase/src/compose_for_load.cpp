#include <strake/compose_for_load.h>

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<strake::testing::ComposeCall> g_calls;

void record(const char* function, const void* object, const QvBmExDynamicTypeReadingContext& context) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.push_back({function, object, &context});
}
}  // namespace

#define STRAKE_COMPOSE(Function, Class) \
    void Function(Class* object, const QvBmExDynamicTypeReadingContext& context) { record(#Function, object, context); }

STRAKE_COMPOSE(AppInfoManagerComposeForLoad20182022, QvBmAppInfoManager)
STRAKE_COMPOSE(AppInfoManagerComposeForLoad20222022, QvBmAppInfoManager)
STRAKE_COMPOSE(AreaPlanTopologiesInterfaceComposeForLoad20112022, QvBmAreaPlanTopologiesInterface)
STRAKE_COMPOSE(CategoryTrackingComposeForLoad20152022, QvBmCategoryTracking)
STRAKE_COMPOSE(DBViewScheduleComposeForLoad20112022, QvBmDBViewSchedule)
STRAKE_COMPOSE(ElementComposeForLoad20192022, QvBmElement)
STRAKE_COMPOSE(FamilyBaseComposeForLoad20112022, QvBmFamilyBase)
STRAKE_COMPOSE(IndependentTagComposeForLoad20222022, QvBmIndependentTag)
STRAKE_COMPOSE(RbsCurveComposeForLoad20112022, QvBmRbsCurve)

namespace strake::testing {
std::vector<ComposeCall> composeCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_calls;
}
void clearComposeCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.clear();
}
}  // namespace strake::testing
