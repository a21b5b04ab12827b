#pragma once
// Module bases and the module loader.
//
// A module is a shared library lib<name>.so in the modules' folder (by default the folder that
// holds libstrake.so; never the current directory). It exports, with C linkage:
//   void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision);
//   QvRxModule* qvrxCreateModuleObject(void** handleHolder);
// (QV_MODULE_ENTRY_POINTS of <strake/module_object.h> defines both.)
// The loader opens the file, checks the API version (major 24), asks for the module object
// (passing a holder with the library handle; the module may take it over and set the holder to
// null), then runs initApp. Unloading runs uninitApp, deleteModuleObject, closes the library and
// then releases the modules it loaded as dependencies, last first.

#include <strake/container.h>
#include <strake/export.h>
#include <strake/qvstring.h>
#include <strake/rxobject.h>

#include <cstdint>
#include <string>

// The platform API version, 24.7.0.0. A module reports the version it was built against
// (<strake/module_object.h>); the loader refuses another major version.
inline constexpr int32_t kQvPlatformApiMajor = 24;
inline constexpr int32_t kQvPlatformApiMinor = 7;
inline constexpr int32_t kQvPlatformApiBuild = 0;
inline constexpr int32_t kQvPlatformApiRevision = 0;

class STRAKE_API QvRxModule : public QvRxObject {
public:
    ~QvRxModule() override;
    virtual void* moduleHandle() const = 0;
    // Destroys the module object (the module's own memory).
    virtual void deleteModuleObject() = 0;
    virtual void initApp();
    virtual void uninitApp();
    virtual QvString moduleFileName() const = 0;
};

class STRAKE_API QvBmModule : public QvRxModule {
public:
    QvBmModule();
    ~QvBmModule() override;
    void initApp() override;
    void uninitApp() override;

protected:
    // Loads another module through the loader; it stays loaded until this module is unloaded.
    // Failures raise what the loader raises.
    void loadDependency(const QvString& moduleName);
};

class STRAKE_API QvBmFormatIOModule : public QvBmModule {
public:
    static QvRxClass* desc();

    QvBmFormatIOModule();
    ~QvBmFormatIOModule() override;
    QvRxObject* queryX(const QvRxClass* cls) const override;
    QvRxClass* isA() const override;
    // The module's class container with its registrations made; none by default.
    virtual QvSmartPtr<QvBm::Format::ClassesContainer> container();
    virtual void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
};

extern "C" {
using QvrxGetAPIVersionFn = void (*)(int32_t*, int32_t*, int32_t*, int32_t*);
using QvrxCreateModuleObjectFn = QvRxModule* (*)(void**);
}

// The loader. Loading a module that is loaded adds a use; unloading drops one and unloads at the
// last. Failures: QvError 110 (no file, no entry points, no module object), QvError 111 (another
// API major version); whatever initApp raises passes on after the module is unloaded again.
STRAKE_API QvRxModule* qvrxLoadModule(const QvString& moduleName);
// False when the module is not loaded. What uninitApp raises passes on, and the module then
// stays loaded.
STRAKE_API bool qvrxUnloadModule(const QvString& moduleName);
// Every loaded module, last loaded first.
STRAKE_API void qvrxUnloadAllModules();
// Null when not loaded.
STRAKE_API QvRxModule* qvrxLoadedModule(const QvString& moduleName);
STRAKE_API int32_t qvrxModuleUses(const QvString& moduleName);

// The folder modules are loaded from. Setting it requires an absolute path (QvError 295
// otherwise); the empty string restores the default, the folder of libstrake.so.
STRAKE_API QvString qvrxModulesFolder();
STRAKE_API void qvrxSetModulesFolder(const QvString& folder);
STRAKE_API QvString qvrxLibraryFolder();
// <folder>/lib<name>.so
STRAKE_API QvString qvrxModuleFilePath(const QvString& moduleName);
// The file name of a loaded library from its handle (as dlopen gave it); empty when unknown.
STRAKE_API QvString qvrxModuleFileName(void* libraryHandle);
// The file name a module object reports: the file of the loaded library that holds `address`;
// empty when none does. A name of 260 UTF-16 units or more is cut to its first 259, the room a
// module's file name has on the platform the format comes from.
STRAKE_API QvString qvrxModuleFileNameOfAddress(const void* address);
// The same cut, of a path given as text.
STRAKE_API QvString qvrxModuleFileNameOfPath(const std::string& utf8Path);

// Called by QvBmModule::loadDependency.
STRAKE_API void qvrxLoadDependency(const QvRxModule* dependent, const QvString& moduleName);
