#pragma once
// What the read sweep of the tests sees of an object read: the value of each getter whose setter
// a read body calls, as text in one form per type, so that a table can say what each must hold.
//   numbers: decimal (a bool 1 or 0, an enumeration its 32 bits, a float or double as printed);
//   strings and type ids: the text; ids: #handle; ids kept as a number: the number; GUIDs and
//   opaque value structs: their bytes in hex; points, vectors, extents, matrices: their doubles
//   joined by commas; time stamps: the packed value; object pointers: obj or null;
//   QvArray, std::array, std::set: [items]; std::map: [(key value) ...]; std::pair: (first second);
//   what has no form here (colours, variants, value structs with members): a word naming it.

#include <strake/element_values.h>
#include <strake/geometry.h>
#include <strake/ids.h>
#include <strake/qvarray.h>
#include <strake/qvstring.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace gleaner::sweep {

inline void hex(std::string& o, const void* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
        o += kDigits[b[i] >> 4];
        o += kDigits[b[i] & 15];
    }
}

inline void number(std::string& o, double d) {
    std::ostringstream s;
    s << d;
    o += s.str();
}

inline void doubles(std::string& o, std::initializer_list<double> ds) {
    bool first = true;
    for (double d : ds) {
        if (!first) o += ',';
        first = false;
        number(o, d);
    }
}

// Every form is declared before any is defined, so that each finds the others inside it.
template <class T>
void show(std::string& o, const T& v);
template <class A, class B>
void show(std::string& o, const std::pair<A, B>& v);
template <class E, class A>
void show(std::string& o, const QvArray<E, A>& v);
template <class E, size_t N>
void show(std::string& o, const std::array<E, N>& v);
template <class E, class L, class A>
void show(std::string& o, const std::set<E, L, A>& v);
template <class K, class V, class L, class A>
void show(std::string& o, const std::map<K, V, L, A>& v);
template <class T>
void show(std::string& o, const QvSmartPtr<T>& v);

template <class It>
void items(std::string& o, It b, It e) {
    o += '[';
    for (It i = b; i != e; ++i) {
        if (i != b) o += ' ';
        show(o, *i);
    }
    o += ']';
}

template <class A, class B>
void show(std::string& o, const std::pair<A, B>& v) {
    o += '(';
    show(o, v.first);
    o += ' ';
    show(o, v.second);
    o += ')';
}
template <class E, class A>
void show(std::string& o, const QvArray<E, A>& v) {
    o += '[';
    for (int32_t i = 0; i < v.length(); ++i) {
        if (i) o += ' ';
        show(o, v[i]);
    }
    o += ']';
}
template <class E, size_t N>
void show(std::string& o, const std::array<E, N>& v) {
    items(o, v.begin(), v.end());
}
template <class E, class L, class A>
void show(std::string& o, const std::set<E, L, A>& v) {
    items(o, v.begin(), v.end());
}
template <class K, class V, class L, class A>
void show(std::string& o, const std::map<K, V, L, A>& v) {
    items(o, v.begin(), v.end());
}
template <class T>
void show(std::string& o, const QvSmartPtr<T>& v) {
    o += v ? "obj" : "null";
}

template <class T>
void show(std::string& o, const T& v) {
    if constexpr (std::is_same_v<T, bool>) o += v ? "1" : "0";
    else if constexpr (std::is_enum_v<T>) o += std::to_string(static_cast<int32_t>(v));
    else if constexpr (std::is_integral_v<T>) o += std::to_string(static_cast<long long>(v));
    else if constexpr (std::is_floating_point_v<T>) number(o, double(v));
    else if constexpr (std::is_pointer_v<T>) o += v ? "ptr" : "null";
    else if constexpr (std::is_same_v<T, QvString>) o += v.toUtf8();
    else if constexpr (std::is_same_v<T, QvBmVizudTypeId>) o += v.asString().toUtf8();
    else if constexpr (std::is_base_of_v<QvBmObjectId, T>) o += "#" + std::to_string(v.handle().value());
    else if constexpr (std::is_same_v<T, QvDbHandle>) o += "#" + std::to_string(v.value());
    else if constexpr (std::is_same_v<T, QvTimeStamp>) o += std::to_string(v.packedValue());
    else if constexpr (std::is_same_v<T, QvGUID>) {
        uint8_t b[16];
        std::memcpy(b, &v, 16);
        hex(o, b, 16);
    } else if constexpr (requires { v.bytes[0]; }) hex(o, v.bytes, sizeof v.bytes);
    else if constexpr (requires {
                           typename T::Value;
                           v.value();
                       })
        o += std::to_string(static_cast<long long>(v.value()));
    else if constexpr (std::is_same_v<T, QvGePoint2d> || std::is_same_v<T, QvGeVector2d>) doubles(o, {v.x, v.y});
    else if constexpr (std::is_same_v<T, QvGePoint3d> || std::is_same_v<T, QvGeVector3d>) doubles(o, {v.x, v.y, v.z});
    else if constexpr (std::is_same_v<T, QvGeExtents2d>)
        doubles(o, {v.minPoint.x, v.minPoint.y, v.maxPoint.x, v.maxPoint.y});
    else if constexpr (std::is_same_v<T, QvGeExtents3d>)
        doubles(o, {v.minPoint.x, v.minPoint.y, v.minPoint.z, v.maxPoint.x, v.maxPoint.y, v.maxPoint.z});
    else if constexpr (std::is_same_v<T, QvGeMatrix3d>) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                if (r || c) o += ',';
                number(o, v.entry[r][c]);
            }
    } else if constexpr (std::is_same_v<T, QvBmCmColor>) o += "colour";
    else if constexpr (std::is_same_v<T, QvLmVariant>) o += "variant";
    else o += "value";
}

// The getters of one object, as "Name=value;" in the order its probe asks them.
class Shown {
public:
    template <class T>
    void field(const char* name, const T& value) {
        m_text += name;
        m_text += '=';
        show(m_text, value);
        m_text += ';';
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// The probe of a class: what its getters hold, base part first.
using Probe = void (*)(QvRxObject* object, Shown& shown);
struct ProbeRow {
    uint32_t index;
    Probe probe;
};
// Every object class the read records give, by ascending index.
const ProbeRow* probeRows(size_t& count);

}  // namespace gleaner::sweep
