#pragma once
// What the class reader tests share: a stream built with the platform's primitive writers,
// a queue and listeners that log what they are told into one event list, stand-ins for the
// readers that live outside the module, and the checks every reader test makes. A test includes
// the declarations of the class readers it uses, <read2022/N.h> for class N.

#include <gleaner/classes/framework.h>
#include <gleaner/classes/named_readers.h>
#include <gleaner/classes/read_conversions.h>

#include <gtest/gtest.h>
#include <strake/formats.h>
#include <strake/memory.h>
#include <strake/qvbm/QvBmDevBranchInfo.h>
#include <strake/qvbm/QvBmGeomStep.h>
#include <strake/standin_values.h>
#include <strake/writing.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace readers_test {

using Ctx = QvBmExDynamicTypeReadingContext;

inline std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

inline std::string nameOf(const QvRxObject* object) {
    if (!object) return "null";
    QvRxClass* cls = object->isA();
    return cls ? cls->name().toUtf8() : "?";
}

// Builds a stream with the primitive writers, the way a 2022 file holds it.
class StreamBuilder {
public:
    StreamBuilder& i32(int32_t v) {
        QvInt32Writer().write(v, &m_s);
        return *this;
    }
    StreamBuilder& u32(uint32_t v) {
        QvUInt32Writer().write(v, &m_s);
        return *this;
    }
    StreamBuilder& u8(uint8_t v) {
        QvUInt8Writer().write(v, &m_s);
        return *this;
    }
    StreamBuilder& b(bool v) {
        boolWriter().write(v, &m_s);
        return *this;
    }
    StreamBuilder& d(double v) {
        doubleWriter().write(v, &m_s);
        return *this;
    }
    StreamBuilder& str(const char16_t* v) {
        QvStringWriter().write(QvString(v), &m_s);
        return *this;
    }
    StreamBuilder& handle(int16_t v) {
        QvBmCondInt16Writer().write(QvBmCondInt16(v), &m_s);
        return *this;
    }
    StreamBuilder& id(uint64_t handle) {
        strake::standin::write("id", QvBmObjectId::fromHandle(handle), &m_s);
        return *this;
    }
    StreamBuilder& guid(uint8_t fill) {
        // Every byte the same: each field holds `fill` repeated.
        QvGUID g;
        g.data1 = 0x01010101u * fill;
        g.data2 = g.data3 = uint16_t(0x0101u * fill);
        for (uint8_t& byte : g.data4) byte = fill;
        strake::standin::write("guid", g, &m_s);
        return *this;
    }
    StreamBuilder& vec3(double x, double y, double z) {
        QvGeVector3dWriter<double>().write(QvGeVector3d(x, y, z), &m_s);
        return *this;
    }
    StreamBuilder& pt2(double x, double y) {
        QvGePoint2dWriter<double>().write(QvGePoint2d(x, y), &m_s);
        return *this;
    }
    StreamBuilder& pt3(double x, double y, double z) {
        QvGePoint3dWriter<double>().write(QvGePoint3d(x, y, z), &m_s);
        return *this;
    }
    StreamBuilder& trf(const QvGeMatrix3d& m) {
        strake::standin::write("trf", m, &m_s);
        return *this;
    }
    size_t size() const { return size_t(m_s.length()); }
    std::vector<uint8_t> bytes() const { return m_s.bytes(); }

private:
    QvMemoryStreamBuf m_s;
};

// Byte strings one after another.
inline std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One value in the stand-in byte form of the named reader `reader`.
template <class T>
std::vector<uint8_t> named(const char* reader, const T& v) {
    QvMemoryStreamBuf s;
    strake::standin::write(reader, v, &s);
    return s.bytes();
}

// The twenty values of the element base part that every element class reads first: nine handles
// (the "ConstrInfo" array of `constrInfo` handles counted), the database access, eight ids
// (101 to 108) and three booleans (true, false, true).
inline StreamBuilder& elementPart(StreamBuilder& s, int32_t constrInfo = 2) {
    for (int16_t h = 1; h <= 6; ++h) s.handle(h);
    s.i32(constrInfo);
    for (int16_t h = 7; h < 7 + constrInfo; ++h) s.handle(h);
    s.handle(9).u8(0);  // "CellList", then the database access
    for (uint64_t i = 101; i <= 108; ++i) s.id(i);
    return s.b(true).b(false).b(true);
}
// Where a cut of the element part leaves its "ConstrInfo" handles too few bytes (QvError 145).
inline std::pair<size_t, size_t> elementPartChecked(size_t at = 0, int32_t constrInfo = 2) {
    return {at + 16, at + 16 + 2 * size_t(constrInfo)};
}
inline constexpr size_t kElementPartBytes = 90;  // with two "ConstrInfo" handles

// What the queue is told while the element part is read: each handle, then "Database" closed.
inline std::vector<std::string> elementPartEvents(int32_t constrInfo = 2) {
    std::vector<std::string> e = {"handle Parameters 1", "handle Parameters 2", "handle Parameters 3",
                                  "handle Parameters 4", "handle GeomSteps 5",  "handle GeomTable 6"};
    for (int16_t h = 7; h < 7 + constrInfo; ++h) e.push_back("handle ConstrInfo " + std::to_string(h));
    e.push_back("handle CellList 9");
    e.push_back("resolve Database");
    return e;
}

// The symbol base part: the element part, its "SymbolInfo" handle 20, RenderStyleId 41 and
// PreviewElemId 42; and what the queue is told while it is read.
inline StreamBuilder& symbolPart(StreamBuilder& s) { return elementPart(s).handle(20).id(41).id(42); }
inline constexpr size_t kSymbolPartBytes = kElementPartBytes + 2 + 16;
inline std::vector<std::string> symbolPartEvents() {
    std::vector<std::string> e = elementPartEvents();
    e.push_back("handle SymbolInfo 20");
    return e;
}
// A stream and the byte ranges in which a cut leaves a string or a collection read there too few
// bytes for its units or items (QvError 145 instead of the end of the stream), for
// ReaderTest::readExactlyAndTruncated.
struct CheckedStream {
    std::vector<uint8_t> data;
    std::vector<std::pair<size_t, size_t>> checked;

    size_t size() const { return data.size(); }
    std::vector<uint8_t> bytes() const { return data; }
    CheckedStream& raw(const std::vector<uint8_t>& bytes) {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    template <class Write>
    CheckedStream& put(Write write) {
        StreamBuilder one;
        write(one);
        return raw(one.bytes());
    }
    CheckedStream& i32(int32_t v) {
        return put([&](StreamBuilder& o) { o.i32(v); });
    }
    CheckedStream& u32(uint32_t v) {
        return put([&](StreamBuilder& o) { o.u32(v); });
    }
    CheckedStream& u8(uint8_t v) {
        return put([&](StreamBuilder& o) { o.u8(v); });
    }
    CheckedStream& b(bool v) {
        return put([&](StreamBuilder& o) { o.b(v); });
    }
    CheckedStream& d(double v) {
        return put([&](StreamBuilder& o) { o.d(v); });
    }
    CheckedStream& handle(int16_t v) {
        return put([&](StreamBuilder& o) { o.handle(v); });
    }
    CheckedStream& id(uint64_t v) {
        return put([&](StreamBuilder& o) { o.id(v); });
    }
    CheckedStream& guid(uint8_t fill) {
        return put([&](StreamBuilder& o) { o.guid(fill); });
    }
    CheckedStream& vec3(double x, double y, double z) {
        return put([&](StreamBuilder& o) { o.vec3(x, y, z); });
    }
    // A string, or a type id in its string form.
    CheckedStream& str(const char16_t* text) {
        put([&](StreamBuilder& o) { o.str(text); });
        const size_t units = std::char_traits<char16_t>::length(text);
        if (units) checked.push_back({size() - 2 * units, size()});
        return *this;
    }
    CheckedStream& f32(float v) {
        QvMemoryStreamBuf one;
        floatWriter().write(v, &one);
        return raw(one.bytes());
    }
    template <class T>
    CheckedStream& named(const char* reader, const T& v) {
        QvMemoryStreamBuf one;
        strake::standin::write(reader, v, &one);
        return raw(one.bytes());
    }
    // n items of at least itemBytes each are read from here on, after a count or a fixed length.
    CheckedStream& items(int32_t n, size_t itemBytes) {
        if (n > 0 && itemBytes > 0) checked.push_back({size(), size() + size_t(n) * itemBytes});
        return *this;
    }
    CheckedStream& count(int32_t n, size_t itemBytes) { return i32(n).items(n, itemBytes); }
    // Another stream's values, with its checked ranges moved to where they now lie.
    CheckedStream& append(const CheckedStream& other) {
        const size_t at = size();
        raw(other.data);
        for (auto [from, to] : other.checked) checked.push_back({at + from, at + to});
        return *this;
    }
};

inline CheckedStream& elementPart(CheckedStream& s, int32_t constrInfo = 2) {
    s.checked.push_back(elementPartChecked(s.size(), constrInfo));
    return s.put([&](StreamBuilder& o) { elementPart(o, constrInfo); });
}

inline std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Logs "handle <prop> <value>" (with " flag<N>" for a disposition whose flag byte is not 0),
// "static <prop> <value>", "data <item> <variant>", "resolve <prop>".
class LoggingQueue : public QvBmDynamicQueue {
public:
    static std::string propName(const QvBm::Loader::ValueDisposition& d) {
        return d.property ? d.property->name().toUtf8() : "-";
    }
    static std::string item(const QvBm::Loader::ValueDisposition& d) {
        return d.itemIndex ? "item" + std::to_string(*d.itemIndex) : "noitem";
    }
    void addData(const QvBm::Loader::ValueDisposition& d, const QvLmVariant& v) override {
        events().push_back("data " + propName(d) + " " + item(d) + " kind" + std::to_string(d.kind) + " " +
                           describe(v));
        QvBmDynamicQueue::addData(d, v);
    }
    void resolveDispositions(const QvBm::Loader::ValueDisposition& d) override {
        events().push_back("resolve " + propName(d));
    }
    void addHandle(const QvBm::Loader::ValueDisposition& d, QvBmCondInt16 h) override {
        events().push_back("handle " + propName(d) + " " + std::to_string(h.value) +
                           (d.flag ? " flag" + std::to_string(d.flag) : "") +
                           (d.itemIndex ? " " + item(d) + " kind" + std::to_string(d.kind) : ""));
        lastObject = d.object;
        QvBmDynamicQueue::addHandle(d, h);
    }
    void addStaticInteger(const QvBm::Loader::ValueDisposition& d, int32_t v) override {
        events().push_back("static " + propName(d) + " " + std::to_string(v));
        lastObject = d.object;
        QvBmDynamicQueue::addStaticInteger(d, v);
    }
    static std::string describe(const QvLmVariant& v) {
        switch (v.type()) {
        case QvVariant::kRxObject:
            return "obj:" + nameOf(v.getRxObjectPtr().get());
        case QvVariant::kInt32:
            return "int:" + std::to_string(v.getInt32());
        case QvVariant::kDouble:
            return "double:" + std::to_string(v.getDouble());
        case QvVariant::kDbStub:
            return "id:" + std::to_string(uint64_t(QvDbStub::handleOf(v.getDbStubPtr())));
        default: {
            std::string out = "type" + std::to_string(v.type()) + "[";
            if (v.isArray()) {
                const QvArray<QvLmVariant>& items = v.getVariantArray();
                for (int32_t i = 0; i < items.length(); ++i) out += (i ? "," : "") + describe(items[i]);
            }
            return out + "]";
        }
        }
    }
    QvBmObject* lastObject = nullptr;
};

class LoggingListener : public ReadingListener {
public:
    explicit LoggingListener(std::string name) : m_name(std::move(name)) {}
    void onObjectCreated(const QvSmartPtr<QvBmObject>& o) override {
        events().push_back(m_name + " created " + nameOf(o.get()));
    }
    void onObjectRead(const QvSmartPtr<QvBmObject>& o) override {
        events().push_back(m_name + " read " + nameOf(o.get()));
    }

private:
    std::string m_name;
};

// An unused-storage class of the tests: an object class with the members its readers store.
// Layout names it (kName) and lists its members (kMembers: name and type); Setter, when given,
// stores every member (and answers with its result code).
template <class Layout, QvLmPropertySetter Setter = nullptr>
class TestStorage : public QvBmObject {
public:
    static QvLmClass* desc() {
        static QvLmClass* const cls = [] {
            auto* c = new QvLmClass(Layout::kName, QvBmObject::desc(), &create);
            for (const auto& [name, type] : Layout::kMembers) c->addProperty(name, type, nullptr, Setter);
            return c;
        }();
        return cls;
    }
    static QvRxObjectPtr create() { return QvRxObjectPtr(new TestStorage()); }
    QvRxClass* isA() const override { return desc(); }
};
using StorageMember = std::pair<const char16_t*, QvLmVariant::Type>;
// A storage member's setter that takes no value: its class does not apply (result code 39).
inline int32_t refuseEveryValue(QvBmObjectImpl&, const QvLmVariant&) { return eNotApplicable; }

// The unused-storage class of key 67 with the one member the visibility override stores.
struct VisibilityStorageLayout {
    static constexpr const char16_t* kName = u"TestVisibilityStorage";
    static constexpr StorageMember kMembers[] = {{u"m_bVisible", QvVariant::kBool}};
};
using VisibilityStorage = TestStorage<VisibilityStorageLayout>;

// The unused-storage class of key 166 with the one member the area plan topologies store.
struct RoomsStorageLayout {
    static constexpr const char16_t* kName = u"TestInvalidRoomsStorage";
    static constexpr StorageMember kMembers[] = {{u"m_invalidRoomsIds", QvVariant::kMap}};
};
using RoomsStorage = TestStorage<RoomsStorageLayout>;

// Stand-in of a reader outside the module: takes or creates its object (announcing a
// new one), reads one int32 marker and logs it.
template <class T, int Index>
QvSmartPtr<T> elsewhereObject(const Ctx& ctx, QvStreamBuf* s) {
    bool created = false;
    QvSmartPtr<T> object = gleaner::takeOrCreate<T>(ctx, created);
    int32_t marker = QvInt32Reader().read(s);
    events().push_back("elsewhere " + std::to_string(Index) + (created ? " new " : " into ") + nameOf(object.get()) +
                       " " + std::to_string(marker));
    return object;
}

// One read environment: a context with listeners [A, null, B], the logging queue and an unused
// storage container.
struct Env {
    LoggingQueue queue;
    QvSmartPtr<LoggingListener> a = QvRxObjectImpl<LoggingListener>::createObject("A");
    QvSmartPtr<LoggingListener> b = QvRxObjectImpl<LoggingListener>::createObject("B");
    Ctx ctx;

    Env() {
        events().clear();
        ctx.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
        ctx.listeners.append(QvSmartPtr<ReadingListener>(a));
        ctx.listeners.append(QvSmartPtr<ReadingListener>());
        ctx.listeners.append(QvSmartPtr<ReadingListener>(b));
        ctx.queue = &queue;
    }
    Ctx withTarget(const QvSmartPtr<QvBmObject>& target) const { return Ctx(ctx, target); }
};

// A stream that one read consumes whole, for a table of truncated streams.
struct TruncationCase {
    const char* what;
    std::vector<uint8_t> bytes;
    void (*read)(Env&, QvMemoryStreamBuf&);
    std::vector<std::pair<size_t, size_t>> countChecked;  // where a cut raises 145 instead of 81
};

// Registers the stand-ins and the storage class the tests use, and removes them afterwards.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmGeomStep>>(IndexKind::kCommon, 6757,
                                                              &elsewhereObject<QvBmGeomStep, 6757>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmDevBranchInfo>>(IndexKind::kCommon, 6579,
                                                                   &elsewhereObject<QvBmDevBranchInfo, 6579>);
        qvbmAddUnusedStorage(67, VisibilityStorage::desc());
        m_liveObjects = strake::testing::liveObjects();
        m_liveBlocks = strake::testing::liveBlocks();
    }
    void TearDown() override {
        events().clear();
        EXPECT_EQ(strake::testing::liveObjects(), m_liveObjects) << "objects leaked";
        EXPECT_EQ(strake::testing::liveBlocks(), m_liveBlocks) << "blocks leaked";
        for (auto [kind, index] : {std::pair{gleaner::IndexKind::kCommon, 6757}, {gleaner::IndexKind::kCommon, 6579}})
            gleaner::setElsewhereReaderFunction(kind, index, nullptr);
    }

    // Reads the whole stream with `read`, checking that it is consumed exactly; then checks that
    // every shorter prefix raises the end-of-stream error (QvError 81) and leaves nothing behind.
    // Where the cut falls inside one of the `countChecked` byte ranges, a count read before it no
    // longer fits in the bytes left, and the count check raises QvError 145 instead.
    template <class Read>
    void readExactlyAndTruncated(const std::vector<uint8_t>& bytes, Read read,
                                 const std::vector<std::pair<size_t, size_t>>& countChecked = {}) {
        {
            Env env;
            QvMemoryStreamBuf s(bytes);
            read(env, s);
            EXPECT_EQ(s.tell(), s.length()) << "stream not consumed exactly";
        }
        for (size_t n = 0; n < bytes.size(); ++n) {
            int32_t expected = eEndOfFile;
            for (auto [from, to] : countChecked)
                if (n >= from && n < to) expected = eOutOfRange;
            Env env;
            QvMemoryStreamBuf s(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
            try {
                read(env, s);
                ADD_FAILURE() << "prefix of " << n << " of " << bytes.size() << " bytes: no error";
            } catch (const QvError& e) {
                EXPECT_EQ(e.code(), expected) << "prefix of " << n << " of " << bytes.size() << " bytes";
            }
        }
        events().clear();
    }

    void readExactlyAndTruncated(const std::vector<TruncationCase>& cases) {
        for (const TruncationCase& c : cases) {
            SCOPED_TRACE(c.what);
            readExactlyAndTruncated(c.bytes, c.read, c.countChecked);
        }
    }

    int64_t m_liveObjects = 0;
    int64_t m_liveBlocks = 0;
};

template <int N, class T>
T readWith(const Ctx& ctx, QvStreamBuf& s) {
    CustomDirectReader<gleaner::Id2022<N>, T> reader(ctx);
    return reader.read(&s);
}

// Reads one object of index N from `bytes` and expects the read to take every byte.
template <int N, class T>
T readWhole(const Env& env, std::vector<uint8_t> bytes) {
    QvMemoryStreamBuf s(std::move(bytes));
    T value = readWith<N, T>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length()) << "stream not consumed exactly";
    return value;
}

}  // namespace readers_test
