#pragma once
// The common classes module (libLux_FormatCommonClasses.so): the class descriptors of the schema
// classes that every format version shares. A write body queues a value under one of them with
// the class overload of QvBmOutQueue::addDynamicProperty.

#include <strake/export.h>

class QvLmClass;

namespace QvBm::Format::versionCommon::classes {

// The four classes of a parameter map's values, one descriptor each for the life of the process.
STRAKE_API QvLmClass* ParamValueSetDouble();
STRAKE_API QvLmClass* ParamValueSetInt();
STRAKE_API QvLmClass* ParamValueSetAString();
STRAKE_API QvLmClass* ParamValueSetElementId();

}  // namespace QvBm::Format::versionCommon::classes
