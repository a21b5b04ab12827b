#include <strake/module.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

QvRxModule::~QvRxModule() = default;
void QvRxModule::initApp() {}
void QvRxModule::uninitApp() {}

QvBmModule::QvBmModule() = default;
QvBmModule::~QvBmModule() = default;
void QvBmModule::initApp() { QvRxModule::initApp(); }
void QvBmModule::uninitApp() { QvRxModule::uninitApp(); }
void QvBmModule::loadDependency(const QvString& moduleName) { qvrxLoadDependency(this, moduleName); }

namespace {
QvRxClass& formatIOModuleClass() {
    static QvRxClass cls(u"QvBmFormatIOModule", QvRxObject::desc());
    return cls;
}
}  // namespace

QvRxClass* QvBmFormatIOModule::desc() { return &formatIOModuleClass(); }
QvBmFormatIOModule::QvBmFormatIOModule() = default;
QvBmFormatIOModule::~QvBmFormatIOModule() = default;
QvRxObject* QvBmFormatIOModule::queryX(const QvRxClass* cls) const { return QvBmModule::queryX(cls); }
QvRxClass* QvBmFormatIOModule::isA() const { return desc(); }
QvSmartPtr<QvBm::Format::ClassesContainer> QvBmFormatIOModule::container() {
    return QvSmartPtr<QvBm::Format::ClassesContainer>();
}
void QvBmFormatIOModule::initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>&) {}

// ---------------------------------------------------------------------------------------------
// The loader.

namespace {

struct LoadedModule {
    QvString name;
    void* library = nullptr;
    QvRxModule* object = nullptr;
    int32_t uses = 0;
    std::vector<QvString> dependencies;  // in load order
};

struct Loader {
    std::recursive_mutex lock;
    std::vector<std::unique_ptr<LoadedModule>> modules;  // in load order
    QvString folder;                                     // empty: the library's folder

    LoadedModule* byName(const QvString& name) {
        for (auto& m : modules)
            if (m->name == name) return m.get();
        return nullptr;
    }
    LoadedModule* byObject(const QvRxModule* object) {
        for (auto& m : modules)
            if (m->object == object) return m.get();
        return nullptr;
    }
    void erase(LoadedModule* m) {
        modules.erase(std::remove_if(modules.begin(), modules.end(), [m](const auto& p) { return p.get() == m; }),
                      modules.end());
    }
};

Loader& loader() {
    static Loader* l = new Loader;  // outlives every static destructor that might unload
    return *l;
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Releases one use; at the last, shuts the module down and closes its library.
void unloadEntry(Loader& l, LoadedModule* m) {
    if (--m->uses > 0) return;
    try {
        m->object->uninitApp();
    } catch (...) {
        ++m->uses;
        throw;
    }
    std::vector<QvString> dependencies = std::move(m->dependencies);
    void* library = m->library;
    QvRxModule* object = m->object;
    l.erase(m);
    object->deleteModuleObject();
    dlclose(library);
    for (auto it = dependencies.rbegin(); it != dependencies.rend(); ++it) {
        if (LoadedModule* d = l.byName(*it)) unloadEntry(l, d);
    }
}

}  // namespace

QvString qvrxLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&qvrxLibraryFolder), &info) == 0 || !info.dli_fname) return QvString();
    char* resolved = realpath(info.dli_fname, nullptr);
    std::string path = resolved ? resolved : info.dli_fname;
    std::free(resolved);
    return QvString::fromUtf8(folderOf(path));
}

QvString qvrxModulesFolder() {
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return l.folder.isEmpty() ? qvrxLibraryFolder() : l.folder;
}

void qvrxSetModulesFolder(const QvString& folder) {
    if (!folder.isEmpty() && folder.getAt(0) != u'/') throw QvError(eInvalidInput);
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.folder = folder;
}

QvString qvrxModuleFilePath(const QvString& moduleName) {
    return qvrxModulesFolder() + QvString(u"/lib") + moduleName + QvString(u".so");
}

QvString qvrxModuleFileName(void* libraryHandle) {
    if (!libraryHandle) return QvString();
    link_map* map = nullptr;
    if (dlinfo(libraryHandle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return QvString();
    return QvString::fromUtf8(map->l_name);
}

QvString qvrxModuleFileNameOfPath(const std::string& utf8Path) {
    constexpr int32_t kRoom = 260;  // units, the terminating zero included
    QvString name = QvString::fromUtf8(utf8Path);
    if (name.length() >= kRoom) name = QvString(std::u16string(name.view().substr(0, kRoom - 1)));
    return name;
}

QvString qvrxModuleFileNameOfAddress(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return QvString();
    return qvrxModuleFileNameOfPath(info.dli_fname);
}

QvRxModule* qvrxLoadModule(const QvString& moduleName) {
    // A name is a plain file name part: no folders, so nothing outside the modules' folder loads.
    if (moduleName.isEmpty() || moduleName.view().find(u'/') != std::u16string_view::npos)
        throw QvError(eLoadModuleFailed);
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    if (LoadedModule* m = l.byName(moduleName)) {
        ++m->uses;
        return m->object;
    }
    std::string path = qvrxModuleFilePath(moduleName).toUtf8();
    if (path.empty() || path[0] != '/') throw QvError(eLoadModuleFailed);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw QvError(eLoadModuleFailed);
    auto getVersion = reinterpret_cast<QvrxGetAPIVersionFn>(dlsym(library, "qvrxGetAPIVersion"));
    auto create = reinterpret_cast<QvrxCreateModuleObjectFn>(dlsym(library, "qvrxCreateModuleObject"));
    if (!getVersion || !create) {
        dlclose(library);
        throw QvError(eLoadModuleFailed);
    }
    int32_t major = 0, minor = 0, build = 0, revision = 0;
    getVersion(&major, &minor, &build, &revision);
    if (major != kQvPlatformApiMajor) {
        dlclose(library);
        throw QvError(eIncompatibleVersion);
    }
    void* holder = library;
    QvRxModule* object = nullptr;
    try {
        object = create(&holder);
    } catch (...) {
        dlclose(library);
        throw;
    }
    if (!object) {
        dlclose(library);
        throw QvError(eLoadModuleFailed);
    }
    auto entry = std::make_unique<LoadedModule>();
    entry->name = moduleName;
    entry->library = library;
    entry->object = object;
    entry->uses = 1;
    LoadedModule* m = entry.get();
    l.modules.push_back(std::move(entry));
    try {
        object->initApp();
    } catch (...) {
        // Take it down again, with whatever it loaded so far.
        std::vector<QvString> dependencies = std::move(m->dependencies);
        l.erase(m);
        object->deleteModuleObject();
        dlclose(library);
        for (auto it = dependencies.rbegin(); it != dependencies.rend(); ++it) {
            if (LoadedModule* d = l.byName(*it)) {
                try {
                    unloadEntry(l, d);
                } catch (...) {
                }
            }
        }
        throw;
    }
    return object;
}

bool qvrxUnloadModule(const QvString& moduleName) {
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    LoadedModule* m = l.byName(moduleName);
    if (!m) return false;
    unloadEntry(l, m);
    return true;
}

void qvrxUnloadAllModules() {
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    while (!l.modules.empty()) {
        // The last loaded module that no other loaded module depends on goes first, so that a module
        // shuts down while what it loaded is still there.
        LoadedModule* next = nullptr;
        for (auto it = l.modules.rbegin(); it != l.modules.rend() && !next; ++it) {
            bool needed = false;
            for (const auto& other : l.modules) {
                if (other.get() == it->get()) continue;
                for (const QvString& d : other->dependencies) needed = needed || d == (*it)->name;
            }
            if (!needed) next = it->get();
        }
        if (!next) next = l.modules.back().get();
        next->uses = 1;
        unloadEntry(l, next);
    }
}

QvRxModule* qvrxLoadedModule(const QvString& moduleName) {
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    LoadedModule* m = l.byName(moduleName);
    return m ? m->object : nullptr;
}

int32_t qvrxModuleUses(const QvString& moduleName) {
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    LoadedModule* m = l.byName(moduleName);
    return m ? m->uses : 0;
}

void qvrxLoadDependency(const QvRxModule* dependent, const QvString& moduleName) {
    Loader& l = loader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    qvrxLoadModule(moduleName);
    if (LoadedModule* m = l.byObject(dependent)) {
        m->dependencies.push_back(moduleName);
    }
}
