// Error and Result, by which every call of kelvane that can fail says why.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kelvane/Error.h"

using kelvane::Error;

namespace {

// An error is one by the way it was made, whatever it says: even with no words and no cause.
TEST(Errors, AnErrorCountsAsOneWhateverItSays) {
    EXPECT_FALSE(Error());
    EXPECT_TRUE(Error::Because("", "", ""));
    EXPECT_TRUE(Error::Of("", "", 0));
    EXPECT_EQ(Error::Of("cannot write", "/out/A", EIO).Text(), "cannot write /out/A: Input/output error");
}

// A result holds a value or an error, never both: the value of a failed one cannot be used
// unnoticed, and one made of no error and no value is refused when it is made.
TEST(Errors, AResultHoldsAValueOrAnErrorAndItsValueIsCheckedWhenUsed) {
    kelvane::Result<int> good = 5, bad = Error::Of("cannot read", "/x", EIO);
    EXPECT_TRUE(good.HasValue());
    EXPECT_FALSE(good.Failure());
    EXPECT_EQ(good.Value(), 5);
    EXPECT_FALSE(bad.HasValue());
    EXPECT_EQ(bad.Failure().Text(), "cannot read /x: Input/output error");
    EXPECT_THROW((void)bad.Value(), std::logic_error);
    EXPECT_THROW(kelvane::Result<int>{Error()}, std::logic_error);
}

}  // namespace
