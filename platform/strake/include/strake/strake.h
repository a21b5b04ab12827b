#pragma once
// Everything of the SDK stand-in.
//
// Conventions:
// - Counted objects: QvRxObjectImpl<T>::createObject() starts at one reference, owned by the
//   returned pointer. QvBmObject and ClassesContainer count from 0: put a new one into a
//   QvSmartPtr at once (QvSmartPtr<T>(T*) adds a reference; QvSmartPtr(p, kQvRxObjectAttach)
//   takes over the one p carries, as after queryX).
// - queryX returns the object with one more reference, or null; qvQueryX<T>(obj) wraps it.
// - The byte form of the streams: platform/strake/FORMAT.md. Result codes: <strake/error.h>.
// - Modules: built with strake_add_module() (CMake), loaded with qvrxLoadModule(); their module
//   object and entry points come from QV_MODULE_ENTRY_POINTS (<strake/module_object.h>), their
//   host services from <strake/host_services.h>.

#include <strake/blob.h>
#include <strake/bmobject.h>
#include <strake/class_identifier.h>
#include <strake/container.h>
#include <strake/error.h>
#include <strake/export.h>
#include <strake/formats.h>
#include <strake/geometry.h>
#include <strake/host_services.h>
#include <strake/ids.h>
#include <strake/lmclass.h>
#include <strake/memory.h>
#include <strake/module.h>
#include <strake/module_object.h>
#include <strake/primitives.h>
#include <strake/qvarray.h>
#include <strake/qvstring.h>
#include <strake/reading.h>
#include <strake/rxobject.h>
#include <strake/stream.h>
#include <strake/variant.h>
#include <strake/writing.h>
