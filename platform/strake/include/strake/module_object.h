#pragma once
// The concrete module object of a plug-in module and its two entry points.
//
// A module declares its module class (a QvBmFormatIOModule or QvBmModule) and writes, in one of
// its sources,
//   QV_MODULE_ENTRY_POINTS(ModuleClass)
// which defines qvrxGetAPIVersion and qvrxCreateModuleObject with C linkage. The object created
// is a QvRxWin32Module<ModuleClass, ModuleClass>: the module class with a reference count and the
// library handle taken over from the loader. The module class itself supplies only what it adds
// (initApp, uninitApp, container, initContainer).

#include <strake/export.h>
#include <strake/module.h>

#include <atomic>
#include <cstdint>

template <class T, class Base>
class QvRxWin32Module : public T {
public:
    explicit QvRxWin32Module(void* handle) : m_handle(handle) {}
    ~QvRxWin32Module() override = default;

    // The one object of the module, made at the first call. A later call returns it and leaves
    // the holder alone; the first takes the handle over and sets the holder to null. No memory:
    // std::bad_alloc, with the holder unchanged.
    static QvRxModule* create(void** holder) {
        if (s_module) return s_module;
        auto* object = new QvRxWin32Module(*holder);
        s_module = object;
        *holder = nullptr;
        return object;
    }

    void addReference() override { m_refs.fetch_add(1, std::memory_order_acq_rel); }
    // The object lives until deleteModuleObject, whatever the count (zero and below included).
    void releaseReference() override { m_refs.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t numRefs() const override { return m_refs.load(std::memory_order_acquire); }
    void* moduleHandle() const override { return m_handle; }
    void deleteModuleObject() override {
        s_module = nullptr;
        delete this;
    }
    // The file of this module, found from an address inside it, so that it does not depend on
    // what the loader passed as handle.
    QvString moduleFileName() const override {
        return qvrxModuleFileNameOfAddress(reinterpret_cast<const void*>(&QvRxWin32Module::create));
    }

private:
    static inline QvRxWin32Module* s_module = nullptr;
    std::atomic<int32_t> m_refs{0};
    void* m_handle;
};

// The platform API version a module is built against: the platform's own.
inline void qvrxWriteAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
    *major = kQvPlatformApiMajor;
    *minor = kQvPlatformApiMinor;
    *build = kQvPlatformApiBuild;
    *revision = kQvPlatformApiRevision;
}

#define QV_MODULE_ENTRY_POINTS(ModuleClass)                                                            \
    extern "C" QV_MODULE_EXPORT void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, \
                                                       int32_t* revision) {                            \
        qvrxWriteAPIVersion(major, minor, build, revision);                                            \
    }                                                                                                  \
    extern "C" QV_MODULE_EXPORT QvRxModule* qvrxCreateModuleObject(void** holder) {                    \
        return QvRxWin32Module<ModuleClass, ModuleClass>::create(holder);                              \
    }
