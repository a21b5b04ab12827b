#pragma once
// What every generated class reader of the 2022 format shares: the reader types, the steps of a
// read body (take or create the object, tell the listeners, base part, properties by name, unused
// storage), the collection reader and the bound on nesting.

#include <strake/bmobject.h>
#include <strake/class_identifier.h>
#include <strake/error.h>
#include <strake/lmclass.h>
#include <strake/primitives.h>
#include <strake/qvarray.h>
#include <strake/reading.h>
#include <strake/rxobject.h>
#include <strake/stream.h>
#include <strake/variant.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace QvBm::Format::version2022::classes::Index {
enum Enum : int32_t {};
}
namespace QvBm::Format::versionCommon::classes::Index {
enum Enum : int32_t {};
}

// The class reader of one class index: specialised by the generated code.
template <class Id, class T>
class CustomDirectReader;

namespace gleaner {

using Ctx = QvBmExDynamicTypeReadingContext;
template <int N>
using Id2022 = QvBmSourceClassIdentifier<QvBm::Format::version2022::classes::Index::Enum,
                                         static_cast<QvBm::Format::version2022::classes::Index::Enum>(N)>;
template <int N>
using IdCommon = QvBmSourceClassIdentifier<QvBm::Format::versionCommon::classes::Index::Enum,
                                           static_cast<QvBm::Format::versionCommon::classes::Index::Enum>(N)>;

// The context with an empty target, made in the reader built on it: that reader creates its
// object. Where a context is taken by reference instead, the copy is made there.
struct NoTarget : QvBmRetargetedReadingContext {
    using QvBmRetargetedReadingContext::QvBmRetargetedReadingContext;
    operator Ctx() const { return makeContext(); }  // NOLINT(google-explicit-constructor)
};
inline NoTarget noTarget(const Ctx& ctx) { return NoTarget(ctx, nullptr); }

// What a read through an entry function may add to the caller's queue and unused storages, taken
// back when the read fails: the entries and storages it made name objects that the failure
// releases.
class ReadMark {
public:
    explicit ReadMark(const Ctx& ctx);
    // Nothing to take back.
    ReadMark() : m_queue(nullptr), m_entries(0), m_storages(nullptr), m_storagesMade(0) {}
    void rollBack() const;

private:
    QvBmDynamicQueue* m_queue;
    size_t m_entries;
    QvBmUnusedStoragesContainer* m_storages;
    size_t m_storagesMade;
};

// One read of an entry function: it succeeds, or it fails leaving the caller's queue and storages
// as they were; the failure itself passes on unchanged.
template <class Read>
QvLmVariant readWhole(const Ctx& ctx, Read read) {
    const ReadMark mark(ctx);
    try {
        return read();
    } catch (...) {
        mark.rollBack();
        throw;
    }
}

// Nesting of the objects and pair records read from one stream is bounded: a stream that nests
// deeper raises QvError 145 instead of overflowing the stack. A read into a given target (a base
// part, or the object an entry function hands in) is no new level.
constexpr int kMaxReadDepth = 256;
class DepthGuard {
public:
    // Inline, so that a read into a target (every base part) costs no call.
    explicit DepthGuard(bool counts = true) : m_counts(counts) {
        if (counts) enter();
    }
    explicit DepthGuard(const QvBmExDynamicTypeReadingContext& ctx) : DepthGuard(!ctx.target) {}
    ~DepthGuard() {
        if (m_counts) leave();
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    static void enter();
    static void leave() noexcept;
    bool m_counts;
};

// Raised by the readers whose bodies this module does not hold.
[[noreturn]] void readerNotAvailable(const char* what);

// A named reader without a class index whose byte form this module does not hold: reading
// through it raises readerNotAvailable naming it.
template <class T>
class UnavailableReader : public QvBmContextualReader<T, QvBmExDynamicTypeReadingContext> {
public:
    UnavailableReader(const QvBmRetargetedReadingContext& ctx, const char* name)
        : QvBmContextualReader<T, QvBmExDynamicTypeReadingContext>(ctx), m_name(name) {}
    T read(QvStreamBuf*) const override { readerNotAvailable(m_name); }

private:
    const char* m_name;
};

void notifyCreated(const Ctx& ctx, const QvSmartPtr<QvBmObject>& object);
void notifyRead(const Ctx& ctx, const QvSmartPtr<QvBmObject>& object);

// Step 1 of a read body: the target as an object of `cls`, or a new one announced to the
// listeners (`created` is then set).
QvSmartPtr<QvBmObject> takeOrCreateObject(const Ctx& ctx, QvLmClass* cls, bool& created);

template <class T>
QvSmartPtr<T> takeOrCreate(const Ctx& ctx, bool& created) {
    QvSmartPtr<QvBmObject> object = takeOrCreateObject(ctx, T::desc(), created);
    return QvSmartPtr<T>(static_cast<T*>(object.detach()), kQvRxObjectAttach);
}

// Step 4: the parent's reader fills the same object.
template <class BaseReader, class T>
void readBase(const Ctx& ctx, const QvSmartPtr<T>& object, QvStreamBuf* stream) {
    BaseReader reader(QvBmRetargetedReadingContext(ctx, object.get()));
    reader.read(stream);
}

// The property of that name in the class's collection; QvError 420 when there is none, before
// anything of the field is read.
const QvLmProperty* propertyOf(const QvLmClass* cls, const QvString& name);
QvBmDynamicQueue* queueOf(const Ctx& ctx);

struct UnusedStorage {
    QvSmartPtr<QvBmObject> object;
    QvSmartPtr<QvLmPropertyCollection> properties;
};
UnusedStorage fetchStorage(const Ctx& ctx, const QvSmartPtr<QvBmObject>& owner, int32_t key);
void setStorageMember(const UnusedStorage& storage, const char* member, const QvLmVariant& value);
const QvLmProperty* storageProperty(const UnusedStorage& storage, const char* member);

QvLmVariant objectIdsToVariant(const QvArray<QvBmObjectId>& ids);
// Appends to `out` one type-263 variant per double array of [first, last), each holding one
// double variant per value in index order; returns `out`.
QvArray<QvLmVariant>& doubleArraysToVariants(const QvArray<double>* first, const QvArray<double>* last,
                                             QvArray<QvLmVariant>& out);
// Type 519: the arrays (points, as arrays of their doubles) through doubleArraysToVariants.
QvLmVariant pointArraysToVariant(const QvArray<QvArray<double>>& arrays);
QvLmVariant idAndIntegerToVariant(const std::pair<QvBmObjectId, int32_t>& value);
void queueData(const Ctx& ctx, const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value);

template <class C>
struct CollectionItem;
template <class E, class A>
struct CollectionItem<QvArray<E, A>> {
    using type = E;
};
template <class E, size_t N>
struct CollectionItem<std::array<E, N>> {
    using type = E;
};
template <class K, class V, class Cmp, class A>
struct CollectionItem<std::map<K, V, Cmp, A>> {
    using type = std::pair<K, V>;
};
template <class E, class Cmp, class A>
struct CollectionItem<std::set<E, Cmp, A>> {
    using type = E;
};

}  // namespace gleaner

// Reads one collection: the count (unless preset), then every item through the item reader.
template <class C>
class QvBmCollectionReader
    : public QvBmContextualReader<C, QvBmCollectionReaderContext<typename gleaner::CollectionItem<C>::type>> {
public:
    using Item = typename gleaner::CollectionItem<C>::type;
    using Base = QvBmContextualReader<C, QvBmCollectionReaderContext<Item>>;
    // minItemBytes: the fewest bytes one item takes in the stream (0 when it may take none).
    explicit QvBmCollectionReader(const QvBmCollectionReaderContext<Item>& context, uint32_t minItemBytes = 0)
        : Base(context), m_minItemBytes(minItemBytes) {}
    // A map or set whose items are read over `reading` (their reader's context): an item dropped
    // takes back what its read added to that context's queue and unused storages.
    QvBmCollectionReader(const QvBmCollectionReaderContext<Item>& context, uint32_t minItemBytes,
                         const gleaner::Ctx& reading)
        : Base(context), m_minItemBytes(minItemBytes), m_reading(&reading) {}

    C read(QvStreamBuf* stream) const override {
        int32_t count = this->m_context.itemsCount();
        if (count == -1) {
            QvInt32Reader countReader;
            count = countReader.read(stream);
        }
        // Negative, or more items than the bytes left can hold: QvError 145 before anything is
        // reserved.
        qvCheckCount(stream, count, m_minItemBytes);
        C result{};
        add(result, count, stream);
        return result;
    }

private:
    template <class E, class A>
    void add(QvArray<E, A>& out, int32_t count, QvStreamBuf* stream) const {
        // Items that may take no bytes cannot bound the count: reserve then only what the bytes left
        // would allow, and let appending grow the rest.
        int32_t reserve = count;
        if (m_minItemBytes == 0 && uint64_t(count) > stream->bytesLeft()) reserve = int32_t(stream->bytesLeft());
        if (reserve > 0 && reserve > out.physicalLength()) out.reserve(reserve);
        for (int32_t i = 0; i < count; ++i) out.append(this->m_context.read(stream));
    }
    template <class E, size_t N>
    void add(std::array<E, N>& out, int32_t count, QvStreamBuf* stream) const {
        // A fixed array is never read with another count: that would store past its end or leave
        // positions unset.
        if (count != int32_t(N)) throw QvError(eOutOfRange);
        for (size_t i = 0; i < N; ++i) out[i] = this->m_context.read(stream);
    }
    template <class K, class V, class Cmp, class A>
    void add(std::map<K, V, Cmp, A>& out, int32_t count, QvStreamBuf* stream) const {
        // Of equal keys the first read stays; the later item is released.
        for (int32_t i = 0; i < count; ++i) {
            const gleaner::ReadMark mark = markItem();
            Item item = this->m_context.read(stream);
            if (unordered(item.first) || !out.insert(std::move(item)).second) mark.rollBack();
        }
    }
    template <class E, class Cmp, class A>
    void add(std::set<E, Cmp, A>& out, int32_t count, QvStreamBuf* stream) const {
        for (int32_t i = 0; i < count; ++i) {
            const gleaner::ReadMark mark = markItem();
            Item item = this->m_context.read(stream);
            if (unordered(item) || !out.insert(std::move(item)).second) mark.rollBack();
        }
    }
    // What an item's read may add to the queue and storages, taken back when the item is dropped:
    // the entries and storages it made name the item (or what it holds), which the drop releases.
    gleaner::ReadMark markItem() const { return m_reading ? gleaner::ReadMark(*m_reading) : gleaner::ReadMark(); }
    // A NaN key has no place in the order of the keys: inserting it would break the map for every
    // other key. It is read and released like a repeated key.
    template <class K>
    static bool unordered(const K& key) {
        if constexpr (std::is_floating_point_v<K>) return std::isnan(key);
        else return false;
    }

    uint32_t m_minItemBytes;
    const gleaner::Ctx* m_reading = nullptr;
};
