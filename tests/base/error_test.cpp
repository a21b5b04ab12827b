// Error and Result, by which every call of kelvane that can fail says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelvane/Error.h"

using kelvane::Error;

namespace {

// Whether it is an error; it is let go then, as a test that asks no more.
bool IsOne(const Error& e) {
    e.Drop();
    return static_cast<bool>(e);
}

// An error is one by the way it was made, whatever it says: even with no words and no cause.
TEST(Errors, AnErrorCountsAsOneWhateverItSays) {
    EXPECT_FALSE(Error());
    EXPECT_TRUE(IsOne(Error::Because("", "", "")));
    EXPECT_TRUE(IsOne(Error::Of("", "", 0)));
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

// A value quoted for a message, and a name said without quotes, is cut past 200 bytes, before the
// character that would not fit, and says how many bytes more it holds; one of 200 bytes or fewer
// is said whole.
TEST(Errors, AValueQuotedIsCutPastTwoHundredBytesAndSaysHowManyMore) {
    const std::string euro = "\xe2\x82\xac", e = "\xc3\xa9", smile = "\xf0\x9f\x98\x80";
    struct Case {
        std::string value;
        std::string quoted;
        std::string named;  // said as a name, unquoted
    };
    for (const Case& c : std::vector<Case>{
             {"", "\"\"", ""},
             {" Pump ", "\" Pump \"", " Pump "},
             {std::string(200, 'a'), "\"" + std::string(200, 'a') + "\"", std::string(200, 'a')},
             {std::string(201, 'a'), "\"" + std::string(200, 'a') + "\" (and 1 bytes more)",
              std::string(200, 'a') + " (and 1 bytes more)"},
             {std::string(199, 'a') + euro, "\"" + std::string(199, 'a') + "\" (and 3 bytes more)",
              std::string(199, 'a') + " (and 3 bytes more)"},
             {std::string(197, 'a') + euro + "b", "\"" + std::string(197, 'a') + euro + "\" (and 1 bytes more)",
              std::string(197, 'a') + euro + " (and 1 bytes more)"},
             // a cut inside a character of two bytes, and inside one of four at each of its bytes
             {std::string(199, 'a') + e + e, "\"" + std::string(199, 'a') + "\" (and 4 bytes more)",
              std::string(199, 'a') + " (and 4 bytes more)"},
             {std::string(197, 'a') + smile, "\"" + std::string(197, 'a') + "\" (and 4 bytes more)",
              std::string(197, 'a') + " (and 4 bytes more)"},
             {std::string(198, 'a') + smile + "b", "\"" + std::string(198, 'a') + "\" (and 5 bytes more)",
              std::string(198, 'a') + " (and 5 bytes more)"},
             {std::string(199, 'a') + smile, "\"" + std::string(199, 'a') + "\" (and 4 bytes more)",
              std::string(199, 'a') + " (and 4 bytes more)"},
             {std::string(196, 'a') + smile + "b", "\"" + std::string(196, 'a') + smile + "\" (and 1 bytes more)",
              std::string(196, 'a') + smile + " (and 1 bytes more)"},
             {std::string(1 << 20, 'a') + " ", "\"" + std::string(200, 'a') + "\" (and 1048377 bytes more)",
              std::string(200, 'a') + " (and 1048377 bytes more)"},
         }) {
        EXPECT_EQ(kelvane::QuotedValue(c.value), c.quoted) << c.value.size();
        EXPECT_EQ(kelvane::NameSaid(c.value), c.named) << c.value.size();
    }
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

// In the sanitized build a failure is never dropped unseen: an error that holds one and is
// destroyed or overwritten before anyone read its text or code, or handed it on, stops the
// program, naming it. One looked at, handed on or dropped on purpose goes quietly.
TEST(Errors, AFailureDroppedUnseenStopsTheSanitizedBuild) {
#ifndef KELVANE_CHECKED_ERRORS
    GTEST_SKIP() << "only the sanitized build marks the errors that are looked at";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> use;
        const char* dropped;  // nullptr: nothing stops
    };
    using kelvane::Result;
    for (const auto& c : std::vector<Case>{
             {"made and destroyed", [] { Error e = Error::Said("a level needs a name"); }, "a level needs a name"},
             {"asked whether it is one", [] { EXPECT_TRUE(Error::Said("asked")); }, "asked"},
             {"overwritten",
              [] {
                  Error e = Error::Said("first");
                  e = Error::Said("second");
                  e.Drop();
              },
              "first"},
             {"in a result asked for its value",
              [] {
                  Result<int> r = Error::Of("cannot read", "/x", EIO);
                  EXPECT_FALSE(r.HasValue());
              },
              "cannot read \"/x\": Input/output error"},
             {"moved, and the other dropped",
              [] {
                  Error e = Error::Said("moved");
                  Error f = std::move(e);
              },
              "moved"},
             {"its text read", [] { EXPECT_EQ(Error::Said("read").Text(), "read"); }, nullptr},
             {"its code read", [] { EXPECT_EQ(Error::Of("code", "", EIO).Code(), EIO); }, nullptr},
             {"copied, and the copy read",
              [] {
                  Error e = Error::Said("copied");
                  Error f = e;
                  (void)f.Text();
              },
              nullptr},
             // A copy carries the duty: the error copied from is read, the copy is not.
             {"copied, and the copy dropped",
              [] {
                  Error e = Error::Said("copied over");
                  Error f = e;
                  (void)e.Text();
              },
              "copied over"},
             {"assigned a copy, and the copy dropped",
              [] {
                  Error e = Error::Said("assigned over");
                  Error f;
                  f = e;
                  (void)e.Text();
              },
              "assigned over"},
             {"said with more", [] { EXPECT_EQ(Error::Said("a").With("b").Text(), "a: b"); }, nullptr},
             {"in a result, its failure read",
              [] {
                  Result<int> r = Error::Said("in a result");
                  EXPECT_EQ(r.Failure().Text(), "in a result");
              },
              nullptr},
             {"raised", [] { kelvane::RaisedError raised(Error::Said("raised")); }, nullptr},
             {"dropped on purpose", [] { Error::Said("dropped").Drop(); }, nullptr},
             {"kept and read",
              [] {
                  kelvane::LastFailure kept;
                  EXPECT_FALSE(kept.Keep(Error::Said("kept")));
                  EXPECT_EQ(kept.Get().Text(), "kept");
                  EXPECT_TRUE(kept.Keep(Error()));
              },
              nullptr},
         }) {
        if (c.dropped) EXPECT_DEATH(c.use(), std::string("dropped that no one looked at: ") + c.dropped) << c.name;
        else
            EXPECT_EXIT(
                {
                    c.use();
                    std::exit(0);
                },
                ::testing::ExitedWithCode(0), "")
                << c.name;
    }
#endif
}

// The reason of an object's last call is that call's: a call that goes well, whatever form its
// result has, leaves no reason of an earlier call; one whose failure rises keeps that failure and
// lets it rise; anything else that rises leaves no reason, as it holds none.
TEST(Errors, ACallKeepsItsOwnReasonAndNoEarlierOne) {
    kelvane::LastFailure kept;
    auto failEarlier = [&] {
        EXPECT_FALSE(kept.Keep(Error::Said("earlier")));
        EXPECT_EQ(kept.Get().Text(), "earlier");
    };
    failEarlier();
    EXPECT_EQ(kept.Keep(kelvane::Result<int>(5), 0), 5);
    EXPECT_FALSE(kept.Get());
    failEarlier();
    EXPECT_EQ(kept.Keep(3, Error()), 3);
    EXPECT_FALSE(kept.Get());
    failEarlier();
    EXPECT_EQ(kept.Keep(kelvane::Result<int>(Error::Said("its own")), -1), -1);
    EXPECT_EQ(kept.Get().Text(), "its own");
    EXPECT_THROW(kept.KeepRaised([]() -> Error { throw kelvane::RaisedError(Error::Said("raised")); }),
                 kelvane::RaisedError);
    EXPECT_EQ(kept.Get().Text(), "raised");
    EXPECT_THROW(kept.KeepRaised([]() -> Error { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_FALSE(kept.Get());
    failEarlier();
    EXPECT_TRUE(kept.KeepRaised([] { return Error(); }));
    EXPECT_FALSE(kept.Get());
}

}  // namespace
