/*
 * Gives a library one module object, made on the first call of qvrxCreateModuleObject and returned
 * again by later calls until deleteModuleObject destroys it. The class is declared here, while the
 * macro supplies the pointer to the single object, the body of deleteModuleObject and the exported
 * C functions. A library that uses the class therefore has to expand the macro as well.
 */
#pragma once
// The module object and entry points that every format library carries, so that it can be
// loaded through the loader as a dependency.

#include <strake/module.h>

#include <atomic>

namespace strake_format {

class FormatModule : public QvBmFormatIOModule {
 public:
  explicit FormatModule(void* handle) : m_handle(handle) {}
  void addReference() override { m_refs.fetch_add(1); }
  // Reaching zero deletes nothing: the object lives until deleteModuleObject is called, whatever
  // the count says.
  void releaseReference() override { m_refs.fetch_sub(1); }
  int32_t numRefs() const override { return m_refs.load(); }
  void* moduleHandle() const override { return m_handle; }
  // Defined by the macro below, since it has to clear the library's own g_module.
  void deleteModuleObject() override;
  QvString moduleFileName() const override { return qvrxModuleFileName(m_handle); }

 private:
  // The handle taken over from the creator's holder; this class uses it to find the file name and
  // never closes it.
  void* m_handle;
  std::atomic<int32_t> m_refs{0};
};

}  // namespace strake_format

// Expand once per library, at global scope: the member function and the exported functions are not
// inline, so a second expansion would clash at link time. g_module is cleared before the delete,
// so a later create call makes a new object instead of returning a dangling pointer. On creation
// the handle moves from *holder into the object and *holder becomes null; when an object already
// exists, *holder is left untouched, which tells the caller that its handle was not taken.
#define STRAKE_FORMAT_MODULE_ENTRY_POINTS                                                              \
  namespace strake_format {                                                                            \
  namespace {                                                                                          \
  FormatModule* g_module = nullptr;                                                                    \
  }                                                                                                    \
  void FormatModule::deleteModuleObject() {                                                            \
    g_module = nullptr;                                                                                \
    delete this;                                                                                       \
  }                                                                                                    \
  }                                                                                                    \
  extern "C" QV_MODULE_EXPORT void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build,   \
                                                     int32_t* revision) {                              \
    *major = kQvPlatformApiMajor;                                                                      \
    *minor = kQvPlatformApiMinor;                                                                      \
    *build = 0;                                                                                        \
    *revision = 0;                                                                                     \
  }                                                                                                    \
  extern "C" QV_MODULE_EXPORT QvRxModule* qvrxCreateModuleObject(void** holder) {                      \
    if (strake_format::g_module) return strake_format::g_module;                                       \
    strake_format::g_module = new strake_format::FormatModule(*holder);                                \
    *holder = nullptr;                                                                                 \
    return strake_format::g_module;                                                                    \
  }
