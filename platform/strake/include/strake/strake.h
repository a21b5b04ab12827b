#pragma once
// Everything of the SDK stand-in.

#include <strake/blob.h>
#include <strake/bmobject.h>
#include <strake/container.h>
#include <strake/error.h>
#include <strake/export.h>
#include <strake/geometry.h>
#include <strake/ids.h>
#include <strake/lmclass.h>
#include <strake/memory.h>
#include <strake/module.h>
#include <strake/primitives.h>
#include <strake/qvarray.h>
#include <strake/qvstring.h>
#include <strake/reading.h>
#include <strake/rxobject.h>
#include <strake/stream.h>
#include <strake/variant.h>
#include <strake/writing.h>
