#pragma once
// The byte forms of the stand-in of the common readers module (modules/READERS.md). The module's
// class readers are generated from the read records (strake/common_readers.h); they read through
// these:
//   an object class: with a target, nothing (the target is the object, checked to be of the
//     class); without one, a presence byte: 0 null, 1 a new object made through the class's
//     descriptor and announced to the context's listeners;
//   a pair: first, then second; a value struct with members: each member in the order of its
//     record; an object member: the presence byte; collections: an int32 count, then each item;
//   every other value: its form in strake/standin_values.h.

#include <strake/bmobject.h>
#include <strake/error.h>
#include <strake/reading.h>
#include <strake/standin_values.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

namespace strake::common_readers {

// Reads values in the forms above from one stream, for one reading context.
class Forms {
public:
    Forms(const QvBmExDynamicTypeReadingContext& context, QvStreamBuf* stream) : m_context(context), m_stream(stream) {}

    template <class T>
    T value() {
        T v{};
        read(v);
        return v;
    }

    template <class X>
    void read(QvSmartPtr<X>& v) {
        uint8_t present = 0;
        standin::read("object", present, m_stream);
        v = present ? made<X>() : QvSmartPtr<X>();
    }
    template <class A, class B>
    void read(std::pair<A, B>& v) {
        read(v.first);
        read(v.second);
    }
    template <class E, size_t N>
    void read(std::array<E, N>& v) {
        for (E& e : v) read(e);
    }
    template <class E, class A>
    void read(QvArray<E, A>& v) {
        const int32_t n = count<E>();
        v = QvArray<E, A>();
        if (n > 0) v.reserve(n);
        for (int32_t i = 0; i < n; ++i) v.append(value<E>());
    }
    // Of equal items or keys the first read stays.
    template <class E, class L, class A>
    void read(std::set<E, L, A>& v) {
        const int32_t n = count<E>();
        v.clear();
        for (int32_t i = 0; i < n; ++i) v.insert(value<E>());
    }
    template <class K, class V, class L, class A>
    void read(std::map<K, V, L, A>& v) {
        const int32_t n = count<std::pair<K, V>>();
        v.clear();
        for (int32_t i = 0; i < n; ++i) v.insert(value<std::pair<K, V>>());
    }
    // A value struct with members has a generated readMembers(Forms&, T&), found by this class's
    // namespace; every other value has its stand-in form.
    template <class T>
    void read(T& v) {
        if constexpr (requires { readMembers(*this, v); }) readMembers(*this, v);
        else standin::read("value", v, m_stream);
    }

    // The target when the context has one (QvError_NotThatKindOfClass when it is of another class),
    // else the presence byte's object.
    template <class X>
    QvSmartPtr<X> object() {
        if (m_context.target) {
            QvSmartPtr<X> t = qvQueryX<X>(m_context.target);
            if (!t) throw QvError_NotThatKindOfClass(m_context.target->isA(), X::desc());
            return t;
        }
        QvSmartPtr<X> v;
        read(v);
        return v;
    }

private:
    // The fewest bytes an item takes: an object its presence byte, a member struct at least one.
    template <class T>
    static constexpr uint32_t itemBytes() {
        // clang-format 14 spaces the parameters of a requires-expression as products: kept as written.
        // clang-format off
        if constexpr (requires(Forms& f, T& t) { readMembers(f, t); }) return 1;
        else if constexpr (requires { typename T::element_type; }) return 1;
        else if constexpr (requires(T& t) { t.first; t.second; })
            return itemBytes<typename T::first_type>() + itemBytes<typename T::second_type>();
        else return standin::FormBytes<T>::value;
        // clang-format on
    }
    // Negative, or more items than the bytes left can hold: QvError 145 before anything is reserved.
    template <class E>
    int32_t count() {
        int32_t n = 0;
        standin::read("count", n, m_stream);
        return qvCheckCount(m_stream, n, itemBytes<E>());
    }
    template <class X>
    QvSmartPtr<X> made() {
        QvLmClass* cls = X::desc();
        if (!cls) throw QvError(eNotRegistered);
        QvSmartPtr<X> object = qvQueryX<X>(cls->create());
        if (!object) throw QvError(eNotRegistered);
        const QvSmartPtr<QvBmObject> announced(object);
        for (int32_t i = 0; i < m_context.listeners.length(); ++i)
            if (m_context.listeners[i]) m_context.listeners[i]->onObjectCreated(announced);
        return object;
    }

    const QvBmExDynamicTypeReadingContext& m_context;
    QvStreamBuf* m_stream;
};

}  // namespace strake::common_readers
