// The named readers: each reads its value type's stand-in byte form under its own name as the
// stream tag.
#include "named_readers.h"

#include <strake/qvbm_classes.h>
#include <strake/standin_values.h>

#define GLEANER_STANDIN_READ(Name, T) \
  T Name::read(QvStreamBuf* stream) const { return strake::standin::readValue<T>(#Name, stream); }
GLEANER_NAMED_READERS(GLEANER_STANDIN_READ)
#undef GLEANER_STANDIN_READ
