#include <strake/bmobject.h>
#include <strake/common_classes.h>
#include <strake/lmclass.h>
#include <strake/module_object.h>

namespace QvBm::Format::versionCommon::classes {

// Descriptors without a pseudo-constructor: they name what is queued, no object is made of them.

QvLmClass* ParamValueSetDouble() {
    static QvLmClass cls(u"ParamValueSetDouble", QvBmObject::desc());
    return &cls;
}

QvLmClass* ParamValueSetInt() {
    static QvLmClass cls(u"ParamValueSetInt", QvBmObject::desc());
    return &cls;
}

QvLmClass* ParamValueSetAString() {
    static QvLmClass cls(u"ParamValueSetAString", QvBmObject::desc());
    return &cls;
}

QvLmClass* ParamValueSetElementId() {
    static QvLmClass cls(u"ParamValueSetElementId", QvBmObject::desc());
    return &cls;
}

}  // namespace QvBm::Format::versionCommon::classes

// Loadable through the loader as a dependency of the modules.
QV_MODULE_ENTRY_POINTS(QvBmFormatIOModule)
