#pragma once
// Collection writers: an optional int32 count, then every element through one element writer.
// QvArrayWriter (QvArray), QvStaticArrayWriter (std::array), QvBmSetWriter (std::set) and
// QvBmMapWriter (std::map, entries handed over as std::pair copies).

#include <strake/error.h>
#include <strake/primitives.h>
#include <strake/qvarray.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

template <class E>
struct QvBmCollectionWriterContext {
    std::function<void(const E&, QvStreamBuf*)> elementWriter;
    bool writeCount = true;
};

// How the elements of a collection are reached and counted.
template <class C>
struct QvBmCollectionWriterHelper;

template <class E, class A>
struct QvBmCollectionWriterHelper<QvArray<E, A>> {
    using Element = E;
    // The unsigned 32-bit element count.
    static uint64_t count(const QvArray<E, A>& c) { return static_cast<uint32_t>(c.length()); }
    template <class F>
    static void forEach(const QvArray<E, A>& c, F&& f) {
        for (int32_t i = 0; i < c.length(); ++i) f(c[i]);
    }
};

template <class E, size_t N>
struct QvBmCollectionWriterHelper<std::array<E, N>> {
    using Element = E;
    static constexpr bool kFixed = true;
    static uint64_t count(const std::array<E, N>&) { return N; }
    template <class F>
    static void forEach(const std::array<E, N>& c, F&& f) {
        for (const E& e : c) f(e);
    }
};

template <class E, class L, class A>
struct QvBmCollectionWriterHelper<std::set<E, L, A>> {
    using Element = E;
    static uint64_t count(const std::set<E, L, A>& c) { return c.size(); }
    template <class F>
    static void forEach(const std::set<E, L, A>& c, F&& f) {
        for (const E& e : c) f(e);
    }
};

template <class M>
struct QvBmMapWriterHelper;

template <class K, class V, class L, class A>
struct QvBmMapWriterHelper<std::map<K, V, L, A>> {
    using Element = std::pair<K, V>;
    static uint64_t count(const std::map<K, V, L, A>& c) { return c.size(); }
    // Each entry is copied into a pair whose key is not const; the copy lives for one call.
    template <class F>
    static void forEach(const std::map<K, V, L, A>& c, F&& f) {
        for (const auto& entry : c) {
            const std::pair<K, V> copy(entry.first, entry.second);
            f(copy);
        }
    }
};

namespace qvbm_detail {
template <class H, class = void>
struct IsFixed : std::false_type {};
template <class H>
struct IsFixed<H, std::void_t<decltype(H::kFixed)>> : std::true_type {};
}  // namespace qvbm_detail

template <class C, class Helper>
class QvBmCollectionWriter : public QvBmContextualWriter<C, QvBmCollectionWriterContext<typename Helper::Element>> {
public:
    using Element = typename Helper::Element;
    using QvBmContextualWriter<C, QvBmCollectionWriterContext<Element>>::QvBmContextualWriter;

    void write(const C& collection, QvStreamBuf* stream) const override {
        const auto& ctx = this->m_context;
        if (ctx.writeCount) {
            const uint64_t n = Helper::count(collection);
            // A std::array's length is a constant of the format: it is written without a test.
            if constexpr (!qvbm_detail::IsFixed<Helper>::value)
                if (n > 0x7FFFFFFFu) throw QvError(eOutOfRange);
            QvInt32Writer().write(static_cast<int32_t>(n), stream);
        }
        Helper::forEach(collection, [&](const Element& e) {
            if (!ctx.elementWriter) throw std::bad_function_call();
            ctx.elementWriter(e, stream);
        });
    }
};

template <class E, class A = QvObjectsAllocator<E>>
class QvArrayWriter : public QvBmCollectionWriter<QvArray<E, A>, QvBmCollectionWriterHelper<QvArray<E, A>>> {
public:
    using QvBmCollectionWriter<QvArray<E, A>, QvBmCollectionWriterHelper<QvArray<E, A>>>::QvBmCollectionWriter;
};

template <class E, size_t N>
class QvStaticArrayWriter
    : public QvBmCollectionWriter<std::array<E, N>, QvBmCollectionWriterHelper<std::array<E, N>>> {
public:
    using QvBmCollectionWriter<std::array<E, N>, QvBmCollectionWriterHelper<std::array<E, N>>>::QvBmCollectionWriter;
};

template <class E, class L = std::less<E>, class A = std::allocator<E>>
class QvBmSetWriter : public QvBmCollectionWriter<std::set<E, L, A>, QvBmCollectionWriterHelper<std::set<E, L, A>>> {
public:
    using QvBmCollectionWriter<std::set<E, L, A>, QvBmCollectionWriterHelper<std::set<E, L, A>>>::QvBmCollectionWriter;
};

template <class K, class V>
class QvBmMapWriter : public QvBmCollectionWriter<std::map<K, V>, QvBmMapWriterHelper<std::map<K, V>>> {
public:
    using QvBmCollectionWriter<std::map<K, V>, QvBmMapWriterHelper<std::map<K, V>>>::QvBmCollectionWriter;
};

// The collection writer of a collection type, for generated code.
template <class C>
struct QvBmCollectionWriterOf;
template <class E, class A>
struct QvBmCollectionWriterOf<QvArray<E, A>> {
    using type = QvArrayWriter<E, A>;
};
template <class E, size_t N>
struct QvBmCollectionWriterOf<std::array<E, N>> {
    using type = QvStaticArrayWriter<E, N>;
};
template <class E, class L, class A>
struct QvBmCollectionWriterOf<std::set<E, L, A>> {
    using type = QvBmSetWriter<E, L, A>;
};
template <class K, class V>
struct QvBmCollectionWriterOf<std::map<K, V>> {
    using type = QvBmMapWriter<K, V>;
};

// A context whose element writer forwards each element to `writer` (which must outlive it).
template <class C, class W>
QvBmCollectionWriterContext<typename QvBmCollectionWriterOf<C>::type::Element> qvbmElementContext(const W& writer,
                                                                                                  bool writeCount) {
    using E = typename QvBmCollectionWriterOf<C>::type::Element;
    return {[&writer](const E& e, QvStreamBuf* s) { writer.write(e, s); }, writeCount};
}
// A map context whose entries are written as key by `kw`, then value by `vw`.
template <class C, class KW, class VW>
QvBmCollectionWriterContext<typename QvBmCollectionWriterOf<C>::type::Element> qvbmEntryContext(const KW& kw,
                                                                                                const VW& vw,
                                                                                                bool writeCount) {
    using E = typename QvBmCollectionWriterOf<C>::type::Element;
    return {[&kw, &vw](const E& e, QvStreamBuf* s) {
                kw.write(e.first, s);
                vw.write(e.second, s);
            },
            writeCount};
}
