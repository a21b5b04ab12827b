#pragma once
// The value converters of the 2023 writers: how the variant the SDK hands to a writer entry
// function becomes the value its class writer takes. The rules that differ per type (blob byte
// counts, pair member order, element, key and value rules) are generated into
// quillset_converters_write2023.h as specialisations of the traits below.

#include <strake/blob.h>
#include <strake/bmobject.h>
#include <strake/error.h>
#include <strake/ids.h>
#include <strake/primitives.h>
#include <strake/qvarray.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

namespace QvBm::Format::version2023::Converters {

template <class T>
inline constexpr bool kNoRuleFor = false;

// Generated: the bytes a blob of T holds.
template <class T>
struct QvConvertBlobSize;
// Generated: the rule of a value type converted by a plain rule (pair members).
template <class T>
struct QvConvertRule {
    static_assert(kNoRuleFor<T>, "no conversion rule for this member type");
};
// Generated per pair converter; a nested pair converts its second member first.
template <class P>
struct QvConvertPairOrder {
    static constexpr bool secondFirst = true;
};
// Generated: element rules of variantToArray<E>, key and value rules of the map and set
// converters.
template <class E>
struct QvConvertArrayRule;
template <class K, class V>
struct QvConvertMapRule;
template <class K>
struct QvConvertSetRule;

// ---- plain rules -------------------------------------------------------------------------

// The value type built from an accessor's result, without a check.
template <class T, class N>
T fromAccessor(const N& n) {
    if constexpr (std::is_same_v<T, N>) {
        return n;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(n);
    } else if constexpr (std::is_constructible_v<T, const N&>) {
        return T(n);
        // clang-format 14 spaces the parameters of a requires-expression as products: kept as written.
        // clang-format off
    } else if constexpr (requires(T& t) { t.bytes[0]; } && std::is_same_v<N, QvString>) {
        // A string id that the object model keeps as bytes: its first UTF-16 units, zero-padded.
        T t{};
        const std::u16string_view units = n.view();
        std::memcpy(t.bytes, units.data(), std::min(units.size() * sizeof(char16_t), sizeof t.bytes));
        return t;
    } else if constexpr (requires(T& t) { t.bytes[0]; }) {
        // An id of the object model kept as its bytes: it holds the number.
        static_assert(std::is_trivially_copyable_v<N>);
        T t{};
        std::memcpy(t.bytes, &n, std::min(sizeof n, sizeof t.bytes));
        return t;
        // clang-format on
    } else {
        static_assert(kNoRuleFor<T>, "the accessor's result cannot build this type");
    }
}

// The largest finite float, as a double; both bounds are accepted.
inline constexpr double kFloatMax = 3.4028234663852886e38;

// A double that fits a float, rounded to the nearest; QvError 145 outside the range or for NaN.
inline float checkedFloat(const QvLmVariant& v) {
    const double d = v.getDouble();
    if (!(d >= -kFloatMax && d <= kFloatMax)) throw QvError(eOutOfRange);
    return qvDoubleToFloat(d);
}

// Element 0 of the variant's tuple; QvError_InvalidIndex for an empty tuple.
inline QvLmVariant tupleElement(const QvLmVariant& v) {
    const QvArray<QvLmVariant>& t = v.getVariantTuple();
    if (t.length() < 1) throw QvError_InvalidIndex();
    return t[0];
}

inline QvTimeStamp timeStamp(const QvLmVariant& v) {
    QvTimeStamp t;
    t.setPackedValue(static_cast<int64_t>(v.getUInt64()));
    return t;
}

// The variant's weak pointer, no reference taken. The variant says what it points to, and only a
// pointer of P's kind is taken: an object of the object system (weak or counted), a class
// descriptor or a property descriptor. An object must then be of P's class, and a class descriptor
// one of the object model. A variant that points to nothing (empty, or a null pointer of any kind)
// gives null; every other value raises QvError_NotThatKindOfClass, so that no writer is handed an
// address as what it is not.
template <class P>
P* weakPointer(const QvLmVariant& v) {
    const QvRxClass* expected = nullptr;
    if constexpr (std::is_base_of_v<QvRxObject, P>) {
        expected = P::desc();
        if (QvRxObject* object = v.getRxObjectWeakPtr()) {
            if (!object->isKindOf(expected)) throw QvError_NotThatKindOfClass(object->isA(), expected);
            return static_cast<P*>(object);
        }
    } else if constexpr (std::is_same_v<P, QvLmClass>) {
        if (QvRxClass* cls = v.getRxClassWeakPtr()) {
            if (QvLmClass* described = cls->asLmClass()) return described;
        }
    } else {
        static_assert(std::is_same_v<P, QvLmProperty>, "a weak pointer is to an object, a class or a property");
        if (QvLmProperty* property = v.getLmPropertyWeakPtr()) return property;
    }
    if (v.isNullPointer()) return nullptr;
    const QvRxObject* object = v.getRxObjectWeakPtr();
    throw QvError_NotThatKindOfClass(object ? object->isA() : nullptr, expected);
}

// The blob rule: a blob object of T's tag whose buffer holds at least N bytes; the first N are
// copied over a default T. QvError 295 for a variant without an object, another tag or a short
// buffer; QvError_NotThatKindOfClass for an object that is no blob.
// A value that holds a variant, string or container has no byte form in the stand-in platform
// (its members are the stand-in's own, of other sizes): such a blob is refused like a short one.
template <class T, uint32_t N>
T inlineBlob(const QvLmVariant& v) {
    const QvRxObjectPtr& object = v.getRxObjectPtr();
    if (!object) throw QvError(eInvalidInput);
    const QvSmartPtr<QvBmBlobObject> blob = qvQueryX<QvBmBlobObject>(object);
    if (!blob) throw QvError_NotThatKindOfClass(object->isA(), QvBmBlobObject::desc());
    T value{};
    const QvBmBlobObjectImpl* impl = blob->blobImpl();
    if (!impl || impl->isA() != QvBmClassForBlob<T>::value()) throw QvError(eInvalidInput);
    if constexpr (!std::is_trivially_copyable_v<T>) {
        throw QvError(eInvalidInput);
    } else {
        static_assert(sizeof(T) >= N, "the value struct is smaller than the bytes copied");
        if (impl->size() < N) throw QvError(eInvalidInput);
        std::memcpy(static_cast<void*>(&value), impl->data(), N);
        return value;
    }
}

// The pair rule on the variant's tuple: element 0 by f0, then element 1 by f1; each index is
// checked before its element is read, further elements are ignored.
template <class A, class B, class F0, class F1>
std::pair<A, B> inlinePair(const QvLmVariant& v, F0&& f0, F1&& f1) {
    const QvArray<QvLmVariant>& t = v.getVariantTuple();
    if (t.length() < 1) throw QvError_InvalidIndex();
    A first = f0(t[0]);
    if (t.length() < 2) throw QvError_InvalidIndex();
    B second = f1(t[1]);
    return std::pair<A, B>(std::move(first), std::move(second));
}

// ---- converters --------------------------------------------------------------------------

// Null for an empty variant or a null object; QvError_NotThatKindOfClass(object's class, X's
// class) for an object of another class; otherwise one counted reference.
template <class X>
QvSmartPtr<X> variantToSmartPtr(const QvLmVariant& v) {
    const QvRxObjectPtr& object = v.getRxObjectPtr();
    if (!object) return QvSmartPtr<X>();
    QvSmartPtr<X> p = qvQueryX<X>(object);
    if (!p) throw QvError_NotThatKindOfClass(object->isA(), X::desc());
    return p;
}

template <class T>
T variantToBlobValue(const QvLmVariant& v) {
    return inlineBlob<T, QvConvertBlobSize<T>::value>(v);
}

template <class E>
QvArray<E> variantToArray(const QvLmVariant& v) {
    const QvArray<QvLmVariant>& items = v.getVariantArray();
    QvArray<E> out;
    out.reserve(items.length());
    for (int32_t i = 0; i < items.length(); ++i) out.append(QvConvertArrayRule<E>::element(items[i]));
    return out;
}

// Each element a [key, value] tuple; of equal keys the first in array order stays.
template <class K, class V>
std::map<K, V> variantToMap(const QvLmVariant& v) {
    const QvArray<QvLmVariant>& items = v.getVariantArray();
    std::map<K, V> out;
    for (int32_t i = 0; i < items.length(); ++i) {
        const QvArray<QvLmVariant>& entry = items[i].getVariantTuple();
        if (entry.length() < 1) throw QvError_InvalidIndex();
        K key = QvConvertMapRule<K, V>::key(entry[0]);
        if (entry.length() < 2) throw QvError_InvalidIndex();
        V value = QvConvertMapRule<K, V>::value(entry[1]);
        out.emplace(std::move(key), std::move(value));
    }
    return out;
}

template <class K>
std::set<K> variantToSet(const QvLmVariant& v) {
    const QvArray<QvLmVariant>& items = v.getVariantArray();
    std::set<K> out;
    for (int32_t i = 0; i < items.length(); ++i) out.insert(QvConvertSetRule<K>::key(items[i]));
    return out;
}

template <class T>
struct IsSmartPtr : std::false_type {};
template <class X>
struct IsSmartPtr<QvSmartPtr<X>> : std::true_type {};
template <class T>
struct ContainerOf {
    static constexpr int kind = 0;
};
template <class A, class B>
struct ContainerOf<std::pair<A, B>> {
    static constexpr int kind = 1;
};
template <class E, class Al>
struct ContainerOf<QvArray<E, Al>> {
    static constexpr int kind = 2;
};
template <class K, class V, class L, class Al>
struct ContainerOf<std::map<K, V, L, Al>> {
    static constexpr int kind = 3;
};
template <class K, class L, class Al>
struct ContainerOf<std::set<K, L, Al>> {
    static constexpr int kind = 4;
};

template <class A, class B>
std::pair<A, B> variantToPair(const QvLmVariant& v);

// A pair member: smart pointers, pairs and collections by their converters, other types by
// their plain rule.
template <class T>
T convertMember(const QvLmVariant& v) {
    if constexpr (IsSmartPtr<T>::value) {
        return variantToSmartPtr<typename T::element_type>(v);
    } else if constexpr (ContainerOf<T>::kind == 1) {
        return variantToPair<typename T::first_type, typename T::second_type>(v);
    } else if constexpr (ContainerOf<T>::kind == 2) {
        return variantToArray<typename T::value_type>(v);
    } else if constexpr (ContainerOf<T>::kind == 3) {
        return variantToMap<typename T::key_type, typename T::mapped_type>(v);
    } else if constexpr (ContainerOf<T>::kind == 4) {
        return variantToSet<typename T::key_type>(v);
    } else {
        return QvConvertRule<T>::convert(v);
    }
}

// The pair rule with each member's own rule, the member of QvConvertPairOrder first.
template <class A, class B>
std::pair<A, B> variantToPair(const QvLmVariant& v) {
    const QvArray<QvLmVariant>& t = v.getVariantTuple();
    if constexpr (QvConvertPairOrder<std::pair<A, B>>::secondFirst) {
        if (t.length() < 2) throw QvError_InvalidIndex();
        B second = convertMember<B>(t[1]);
        A first = convertMember<A>(t[0]);
        return std::pair<A, B>(std::move(first), std::move(second));
    } else {
        if (t.length() < 1) throw QvError_InvalidIndex();
        A first = convertMember<A>(t[0]);
        if (t.length() < 2) throw QvError_InvalidIndex();
        B second = convertMember<B>(t[1]);
        return std::pair<A, B>(std::move(first), std::move(second));
    }
}

}  // namespace QvBm::Format::version2023::Converters
