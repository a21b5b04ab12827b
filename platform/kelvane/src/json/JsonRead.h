// Reading the stand-in's JSON files straight into structs, with the on-demand parser: values are
// taken in one pass, in the order the file gives them, and checked as they are taken. The pieces:
// how a reading fails (JsonReadErrors.h), the values (JsonReadValues.h), the members of objects
// (JsonReadObjects.h), a file's head (JsonReadHead.h), a document's framing (JsonReadDocument.h),
// and arrays and points (JsonReadArrays.h).
#pragma once

#include "JsonReadArrays.h"
#include "JsonReadDocument.h"
#include "JsonReadErrors.h"
#include "JsonReadHead.h"
#include "JsonReadObjects.h"
#include "JsonReadValues.h"
