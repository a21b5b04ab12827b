// Loads the installed Quillset module and asks its container for a class: what a host does first.
#include <strake/strake.h>

#include <cstdio>
#include <exception>

int main() {
  try {
    qvrxSetModulesFolder(QvString::fromUtf8(MODULE_DIR));
    auto* module = static_cast<QvBmFormatIOModule*>(qvrxLoadModule(QvString(u"quillset")));
    QvSmartPtr<QvBm::Format::ClassesContainer> container = module->container();
    std::printf("loaded %s\n", module->moduleFileName().toUtf8().c_str());
    container.release();
    qvrxUnloadAllModules();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
  }
  return 1;
}
