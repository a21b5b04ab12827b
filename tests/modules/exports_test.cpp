// The dynamic symbols each module defines are exactly its entry points, its module class and its
// HostAppServices: what the SDK may reach, and nothing that its code happens to instantiate.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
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

// The demangled names of the dynamic symbols a file defines (constructor and destructor variants
// fold into one name).
std::set<std::string> exported(const std::string& file) {
  const std::string command = std::string(NM_PROGRAM) + " -D --defined-only -C '" + file + "'";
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

}  // namespace
