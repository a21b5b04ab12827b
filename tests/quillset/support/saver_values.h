#pragma once
// The variants a saver hands to a converter or an entry function, and what a call raised.

#include <strake/strake.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace saver_values {

inline QvLmVariant v(const QvVariant& x) { return QvLmVariant(x); }
inline QvLmVariant obj(const QvRxObjectPtr& o) { return QvLmVariant(QvVariant(o)); }
// Weak pointers as a reader's result variant carries them: the address and what it points to.
inline QvLmVariant weak(QvRxObject* o) { return QvLmVariant().setRxObjectWeakPtr(o); }
inline QvLmVariant descriptor(const QvRxClass* c) { return QvLmVariant().setRxClassWeakPtr(c); }
inline QvLmVariant descriptor(const QvLmProperty* p) { return QvLmVariant().setLmPropertyWeakPtr(p); }
inline QvLmVariant tuple(std::initializer_list<QvLmVariant> items) {
    QvArray<QvLmVariant> a;
    for (const auto& i : items) a.append(i);
    return QvLmVariant(a);
}

// "" for nothing, else the error's kind and code.
inline std::string outcome(const std::function<void()>& f) {
    try {
        f();
    } catch (const QvError_NotThatKindOfClass&) {
        return "NotThatKindOfClass";
    } catch (const QvError_InvalidIndex&) {
        return "InvalidIndex";
    } catch (const QvError& e) {
        return "QvError " + std::to_string(e.code());
    }
    return "";
}

}  // namespace saver_values
