// Error and Result, by which every call of kelvane that can fail says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelvane/Error.h"

using kelvane::Error;

namespace {

// An error is one by the way it was made, whatever it says: even with no words and no cause.
TEST(Errors, AnErrorCountsAsOneWhateverItSays) {
    EXPECT_FALSE(Error());
    EXPECT_TRUE(Error::Because("", "", ""));
    EXPECT_TRUE(Error::Of("", "", 0));
    EXPECT_EQ(Error::Of("cannot write", "/out/A", EIO).Text(), "cannot write \"/out/A\": Input/output error");
}

// An error names its object, a path, in quotes, so that a name of spaces or with spaces at its
// ends shows; what is not given is left out, and an error said whole is said as it is.
TEST(Errors, AnErrorSaysItsObjectQuotedAndLeavesOutWhatIsNotGiven) {
    struct Case {
        Error error;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {Error::Of("cannot open", "   ", ENOENT), "cannot open \"   \": No such file or directory"},
             {Error::Of("cannot open", " a b ", 0), "cannot open \" a b \""},
             {Error::Because("cannot write", "", "no output folder is held"), "cannot write: no output folder is held"},
             {Error::Because("cannot load the settings file", "s.xml", "not XML: line 1, column 1: no root element"),
              "cannot load the settings file \"s.xml\": not XML: line 1, column 1: no root element"},
             {Error::Because("cannot write", "/o/p", "its new file cannot be looked at", EIO),
              "cannot write \"/o/p\": its new file cannot be looked at: Input/output error"},
             {Error::Said("a level needs a name"), "a level needs a name"},
             {Error::Said("a level needs a name").With("it is empty"), "a level needs a name: it is empty"},
         })
        EXPECT_EQ(c.error.Text(), c.text);
    EXPECT_EQ(kelvane::Quoted(" x "), "\" x \"");
    // Raised, it says the same, and keeps the error whole for a catcher that looks at it.
    const kelvane::RaisedError raised(Error::Of("cannot make the folder", "/c", EACCES));
    EXPECT_EQ(std::string(raised.what()), "cannot make the folder \"/c\": Permission denied");
    EXPECT_EQ(raised.Failure().Code(), EACCES);
}

// A result holds a value or an error, never both: the value of a failed one cannot be used
// unnoticed, and one made of no error and no value is refused when it is made.
TEST(Errors, AResultHoldsAValueOrAnErrorAndItsValueIsCheckedWhenUsed) {
    kelvane::Result<int> good = 5, bad = Error::Of("cannot read", "/x", EIO);
    EXPECT_TRUE(good.HasValue());
    EXPECT_FALSE(good.Failure());
    EXPECT_EQ(good.Value(), 5);
    EXPECT_FALSE(bad.HasValue());
    EXPECT_EQ(bad.Failure().Text(), "cannot read \"/x\": Input/output error");
    EXPECT_THROW((void)bad.Value(), std::logic_error);
    EXPECT_THROW(kelvane::Result<int>{Error()}, std::logic_error);
}

}  // namespace
