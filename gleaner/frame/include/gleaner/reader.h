#pragma once
// What the reader entry functions stand on besides the class readers: the index tag by number and
// the error a class without a read body raises.

#include <gleaner/classes/framework.h>
#include <strake/error.h>

#include <cstdint>

namespace QvBm::Format::version2022::Readers {

template <uint32_t N>
using Id = gleaner::Id2022<static_cast<int>(N)>;

// Raised by the reader of a registered class that this module holds no read body for; the
// message names the class.
class QvError_NoReadBody : public QvError {
public:
    QvError_NoReadBody(uint32_t index, const char* className);
    ~QvError_NoReadBody() override;
};

}  // namespace QvBm::Format::version2022::Readers
