#include "frontends/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <string_view>

#include "frontends/LanguageText.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/Joined.h"
#include "kelvane/files/Paths.h"

namespace frontends {

namespace {
// How the walk ended: a usable command line, or what it lacks.
struct Outcome {
    enum Kind { Usable, NoInput, ValuesMissing, EmptyValues } kind = Usable;
    size_t valuesGiven = 0;     // ValuesMissing: the values that followed the "-i" that ran out
    std::vector<size_t> empty;  // EmptyValues: which of the values are empty
};

// The shared walk: "-i" takes `count` values, language arguments; every other argument goes to
// `onOther`, the flags and the arguments that are ignored.
template <typename OnOther>
Outcome Walk(const std::vector<std::string>& args, std::vector<std::string*> values, OnOther onOther) {
    bool given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-i") {
            const size_t left = args.size() - i - 1;
            if (left < values.size()) return {Outcome::ValuesMissing, left, {}};
            for (auto* v : values) *v = args[++i];
            given = true;
        } else if (a == "/JP") {
            LanguageText::CurrentLanguageType = LanguageType::JP;
        } else if (a == "/CN") {
            LanguageText::CurrentLanguageType = LanguageType::CN;
        } else if (a == "/EN") {
            LanguageText::CurrentLanguageType = LanguageType::EN;
        } else {
            onOther(a);
        }
    }
    if (!given) return {Outcome::NoInput, 0, {}};
    // An empty value names no file, nor "All": the run would fail on it after it had started.
    Outcome end;
    for (size_t v = 0; v < values.size(); ++v)
        if (values[v]->empty()) end.empty.push_back(v);
    if (!end.empty.empty()) end.kind = Outcome::EmptyValues;
    return end;
}

// A program's command line as its usage names it: the values of "-i", then the options.
struct Usage {
    const char* program;
    std::vector<std::string> values;
    const char* valuesShown;  // the values as the usage shows them
    const char* options;
    std::vector<std::string> flags;
};
const Usage kPartsmithUsage{"partsmith",
                            {"INPUT", "TARGETS", "MAPPING", "PARAMETER_SETTINGS"},
                            "INPUT TARGETS|All MAPPING|All PARAMETER_SETTINGS|All",
                            "[-ip] [-log] [-notskip] [/EN|/JP|/CN]",
                            {"-ip", "-log", "-notskip"}};
const Usage kOutfeedUsage{"outfeed", {"SETTINGS"}, "SETTINGS", "[-ip] [-log] [/EN|/JP|/CN]", {"-ip", "-log"}};

// The walk again, into values of its own: the language it sets is the one GetArgs set.
template <typename OnOther>
Outcome WalkAgain(const Usage& usage, const std::vector<std::string>& args, OnOther onOther) {
    std::vector<std::string> scratch(usage.values.size());
    std::vector<std::string*> values;
    for (auto& v : scratch) values.push_back(&v);
    return Walk(args, values, onOther);
}

std::vector<std::string> Ignored(const Usage& usage, const std::vector<std::string>& args);

std::vector<std::string> Refusal(const Usage& usage, const std::vector<std::string>& args) {
    const Outcome end = WalkAgain(usage, args, [](const std::string&) {});
    std::string what;
    switch (end.kind) {
    case Outcome::Usable:
        return {};
    case Outcome::NoInput:
        what = "-i";
        for (const auto& v : usage.values) what += " " + v;
        what += " is missing";
        break;
    case Outcome::ValuesMissing: {
        const std::vector<std::string> missing(usage.values.begin() + std::ptrdiff_t(end.valuesGiven),
                                               usage.values.end());
        what = "after -i, " + kelvane::Joined(missing) + (missing.size() > 1 ? " are" : " is") + " missing";
        break;
    }
    case Outcome::EmptyValues: {
        std::vector<std::string> empty;
        for (size_t v : end.empty) empty.push_back(usage.values[v]);
        what = kelvane::Joined(empty) + (empty.size() > 1 ? " after -i are empty" : " after -i is empty");
        break;
    }
    }
    // What was meant by the arguments passed over ("/i": did you mean -i?) helps most here.
    std::vector<std::string> lines{what};
    for (auto& line : Ignored(usage, args)) lines.push_back(std::move(line));
    lines.push_back(std::string("usage: ") + usage.program + " -i " + usage.valuesShown + " " + usage.options);
    return lines;
}

// An argument without the dashes and slashes it starts with: those of ASCII, and those that a
// word processor or a Japanese input method writes in their place (en and em dashes, the minus
// sign, the full-width hyphen-minus and solidus).
std::string_view Bare(std::string_view a) {
    static constexpr std::string_view kDashes[] = {"-",      "/",      "\u2010", "\u2011", "\u2012", "\u2013",
                                                   "\u2014", "\u2015", "\u2212", "\uff0d", "\uff0f"};
    for (bool more = true; more;) {
        more = false;
        for (std::string_view dash : kDashes)
            if (a.starts_with(dash)) {
                a.remove_prefix(dash.size());
                more = true;
            }
    }
    return a;
}

// Whether `a` is the known argument `name` but for its letter case and the dashes and slashes it
// starts with (--log, LOG, /ip, -jp, \u2014log): that one is meant, however near another is.
bool SameButForm(std::string_view a, std::string_view name) {
    a = Bare(a), name = Bare(name);
    return a.size() == name.size() && std::equal(a.begin(), a.end(), name.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> Ignored(const Usage& usage, const std::vector<std::string>& args) {
    std::vector<std::string_view> known{"-i"};
    known.insert(known.end(), usage.flags.begin(), usage.flags.end());
    known.insert(known.end(), {"/EN", "/JP", "/CN"});
    std::vector<std::string> seen, lines;
    WalkAgain(usage, args, [&](const std::string& a) {
        if (std::find(usage.flags.begin(), usage.flags.end(), a) != usage.flags.end() ||
            std::find(seen.begin(), seen.end(), a) != seen.end())
            return;
        seen.push_back(a);
        // A near miss is told what it is near; any other argument, what the program knows. Dashes
        // or slashes alone ("--", "/") miss nothing: they are no letter of a name.
        std::string hint;
        if (!Bare(a).empty()) {
            std::string_view meant = a;
            // A value given after "=" (-i=job.xml) is meant to follow the argument.
            const std::string_view head = std::string_view(a).substr(0, a.find('='));
            for (std::string_view name : known)
                if (SameButForm(a, name) || SameButForm(head, name)) meant = name;
            hint = kelvane::DidYouMean(meant, known);
        }
        if (hint.empty()) hint = "not one of " + kelvane::Listed(known);
        lines.push_back("the argument " + Quoted(a) + " is ignored: " + hint);
    });
    return lines;
}
}  // namespace

bool GetArgs(const std::vector<std::string>& args, std::string& inputPath, std::string& targetsPath,
             std::string& mappingPath, std::string& parameterSettingsPath, bool& isIndependentProcess,
             bool& isOutputLogFile, bool& isNotSkipCreate) {
    isIndependentProcess = isOutputLogFile = isNotSkipCreate = false;
    inputPath.clear();
    const Outcome end =
        Walk(args, {&inputPath, &targetsPath, &mappingPath, &parameterSettingsPath}, [&](const std::string& a) {
            if (a == "-ip") isIndependentProcess = true;
            else if (a == "-log") isOutputLogFile = true;
            else if (a == "-notskip") isNotSkipCreate = true;
        });
    return end.kind == Outcome::Usable;
}

bool GetArgs(const std::vector<std::string>& args, bool& debugIndependentProcess, std::string& inputPath,
             bool& isOutputLogFile) {
    debugIndependentProcess = isOutputLogFile = false;
    inputPath.clear();
    const Outcome end = Walk(args, {&inputPath}, [&](const std::string& a) {
        if (a == "-ip") debugIndependentProcess = true;
        else if (a == "-log") isOutputLogFile = true;
    });
    return end.kind == Outcome::Usable;
}

std::vector<std::string> PartsmithArgsRefusal(const std::vector<std::string>& args) {
    return Refusal(kPartsmithUsage, args);
}

std::vector<std::string> OutfeedArgsRefusal(const std::vector<std::string>& args) {
    return Refusal(kOutfeedUsage, args);
}

std::vector<std::string> PartsmithArgsIgnored(const std::vector<std::string>& args) {
    return Ignored(kPartsmithUsage, args);
}

std::vector<std::string> OutfeedArgsIgnored(const std::vector<std::string>& args) {
    return Ignored(kOutfeedUsage, args);
}

std::string ProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    return kelvane::files::SplitPath(buf).first;
}

std::string TemplatesFolder() {
    const std::string program = ProgramFolder();
    const std::string beside = kelvane::files::JoinPath(program, "Templates/");
    struct stat st {};
    if (stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
    return kelvane::files::JoinPath(program, "../share/mepbridge/Templates/");
}

}  // namespace frontends
