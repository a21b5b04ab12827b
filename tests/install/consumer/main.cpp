// Loads the installed Quillset module and asks its container for a class: what a host does first.
#include <strake/qvbm/QvBmDatabase.h>
#include <strake/strake.h>

#include <cstdio>
#include <exception>

int main() {
    try {
        qvrxSetModulesFolder(QvString::fromUtf8(MODULE_DIR));
        auto* module = static_cast<QvBmFormatIOModule*>(qvrxLoadModule(QvString(u"quillset")));
        QvSmartPtr<QvBm::Format::ClassesContainer> container = module->container();
        std::printf("loaded %s\n", module->moduleFileName().toUtf8().c_str());
        // The container's class of an index is the object model's.
        const bool found = container->find(uint32_t(28)) == QvBmDatabase::desc();
        if (!found) std::fprintf(stderr, "consumer: class 28 is not the object model's QvBmDatabase\n");
        container.release();
        qvrxUnloadAllModules();
        return found ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "consumer: %s\n", e.what());
    }
    return 1;
}
