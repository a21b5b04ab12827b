// The dynamic symbols each module defines are exactly its entry points, its module class and its
// HostAppServices: what the SDK may reach, and nothing that its code happens to instantiate. And a
// module holds only the product: none of the code that only the tests' sweeps use.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace {

struct Module {
    const char* file;
    std::string moduleClass;
    std::string services;  // the HostAppServices class, qualified
};

// The demangled names a module must define, and no others.
std::set<std::string> listed(const Module& m) {
    const std::string& c = m.moduleClass;
    const std::string& s = m.services;
    const std::string container = "(QvSmartPtr<QvBm::Format::ClassesContainer>&)";
    return {
        "qvrxGetAPIVersion",
        "qvrxCreateModuleObject",
        // The module class: constructor, virtual destructor, virtual table and its four overrides.
        c + "::" + c + "()",
        c + "::~" + c + "()",
        "vtable for " + c,
        "typeinfo for " + c,
        "typeinfo name for " + c,
        c + "::initApp()",
        c + "::uninitApp()",
        c + "::container()",
        c + "::initContainer" + container,
        // Its host services: the run-time class members and the registration.
        s + "::g_pDesc",
        s + "::HostAppServices()",
        s + "::~HostAppServices()",
        "vtable for " + s,
        "typeinfo for " + s,
        "typeinfo name for " + s,
        s + "::desc()",
        s + "::isA() const",
        s + "::cast(QvRxObject const*)",
        s + "::queryX(QvRxClass const*) const",
        s + "::createObject()",
        s + "::pseudoConstructor()",
        s + "::rxInit()",
        s + "::rxInit(void (*)(QvRxClass const*, QvString&, int))",
        s + "::rxUninit()",
        s + "::container()",
        s + "::cleanup()",
        s + "::initContainer" + container,
        s + "::uninitContainer" + container,
    };
}

// The demangled names of the symbols a file defines, its dynamic ones or all (constructor and
// destructor variants fold into one name).
std::set<std::string> defined(const std::string& file, const char* which) {
    const std::string command = std::string(NM_PROGRAM) + " " + which + " --defined-only -C '" + file + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::set<std::string> names;
    if (!pipe) return names;
    char line[4096];
    while (fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // "<address> <type> <name>"
        const size_t first = text.find(' ');
        const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        if (second != std::string::npos) names.insert(text.substr(second + 1));
    }
    return names;
}
std::set<std::string> exported(const std::string& file) { return defined(file, "-D"); }

std::string differences(const std::set<std::string>& expected, const std::set<std::string>& actual) {
    std::string out;
    for (const auto& n : expected)
        if (!actual.count(n)) out += "  missing: " + n + "\n";
    for (const auto& n : actual)
        if (!expected.count(n)) out += "  extra:   " + n + "\n";
    return out;
}

TEST(ModuleExports, EachModuleDefinesExactlyTheListedSymbols) {
    const Module modules[] = {
        {QUILLSET_MODULE, "QvBmQuillsetModule", "QvBm::Format::version2023::Writers::Internals::HostAppServices"},
        {GLEANER_MODULE, "QvBmGleanerModule", "QvBm::Format::version2022::Readers::Internals::HostAppServices"},
    };
    for (const Module& m : modules) {
        const std::set<std::string> actual = exported(m.file);
        ASSERT_FALSE(actual.empty()) << "nm read nothing from " << m.file;
        EXPECT_EQ(differences(listed(m), actual), "") << m.file;
    }
}

// The class-writer sweep, the write sweep's fillers and values and the read sweep's probes are
// the tests' own (their helpers too); the schema's classes and properties named Sweep are not.
TEST(ModuleContents, NoModuleHoldsTheCodeOfTheSweeps) {
    const std::regex sweep(
        "(^|[^A-Za-z0-9_])(sweep[A-Z0-9]\\w*|probe[0-9]+|Sweep(Path|Entry|ValueRow|Outcome)\\b)|gleaner::sweep::");
    for (const char* file : {QUILLSET_MODULE, GLEANER_MODULE}) {
        const std::set<std::string> names = defined(file, "");
        ASSERT_FALSE(names.empty()) << "nm read nothing from " << file;
        std::string found;
        for (const auto& n : names)
            if (std::regex_search(n, sweep) && found.size() < 2000) found += "  " + n + "\n";
        EXPECT_EQ(found, "") << file;
    }
}

}  // namespace
