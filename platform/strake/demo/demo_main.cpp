// Loads the demo module through the loader, writes one value through the writer it registers,
// unloads it and shows that it is gone.
#include <strake/strake.h>

#include <dlfcn.h>

#include <cstdio>
#include <exception>

// Runs one round trip through the loader: the module hands out its class container, the writer
// stored there under index 7 fills a memory stream, and the bytes are printed in hex. The
// container reference is dropped before the unload. The exit code is 0 only if the module is no
// longer mapped afterwards; a module still mapped, or an error caught here, gives 1.
int main() {
    try {
        QvString name(u"StrakeDemo");
        std::printf("modules folder: %s\n", qvrxModulesFolder().toUtf8().c_str());
        auto* module = static_cast<QvBmFormatIOModule*>(qvrxLoadModule(name));
        std::printf("loaded: %s\n", module->moduleFileName().toUtf8().c_str());

        QvSmartPtr<QvBm::Format::ClassesContainer> container = module->container();
        QvMemoryStreamBuf stream;
        QvBmGenericObjectWriterContext context;
        context.classesContainer = container.get();
        // The writer at index 7 takes a tuple of an int32 and then a string, and throws
        // QvError_InvalidIndex for fewer than two entries.
        QvArray<QvLmVariant> pair;
        pair.append(QvLmVariant(QvVariant(int32_t(42))));
        pair.append(QvLmVariant(QvVariant(QvString(u"hello"))));
        container->writeObject(7, context, QvLmVariant(pair), &stream);
        std::printf("wrote %zu bytes:", stream.bytes().size());
        for (uint8_t b : stream.bytes()) std::printf(" %02x", b);
        std::printf("\n");
        // The writer in the container is code of the module, so this reference must go while that
        // code is still mapped.
        container.release();

        std::string path = qvrxModuleFilePath(name).toUtf8();
        qvrxUnloadModule(name);
        // RTLD_NOLOAD loads nothing: it yields a handle only if the library is still mapped. Such
        // a handle counts as a reference, hence the dlclose below.
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        std::printf("after unload the module is %s\n", still ? "still mapped" : "gone");
        if (still) dlclose(still);
        return still ? 1 : 0;
    } catch (const QvError& e) {
        std::fprintf(stderr, "strake-demo: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "strake-demo: %s\n", e.what());
    }
    return 1;
}
