#include <strake/loader_readers.h>
#include <strake/qvbm/QvBmGeomRef.h>
#include <strake/qvbm/QvBmHeldRebarInstance.h>
#include <strake/qvbm/QvBmHeldRebarInstanceKey.h>
#include <strake/qvbm/QvBmPick.h>
#include <strake/qvbm/QvBmSerializedPickSet.h>
#include <strake/qvbm/QvBmTableData.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

QvBmObjectId readId(QvStreamBuf* s) {
    uint64_t handle = 0;
    s->getValue("id", QvStreamKind::kUInt64, &handle, 1);
    return QvBmObjectId::fromHandle(QvDbHandle(handle));
}

QvGUID readGuid(QvStreamBuf* s) {
    QvGUID g;
    s->getValue("guid", QvStreamKind::kUInt8, &g, sizeof g);
    return g;
}

// A count read from the stream: negative, or more items of `itemBytes` than the bytes left, is
// refused before anything is reserved.
int32_t readCount(QvStreamBuf* s, uint64_t itemBytes) {
    int32_t n = QvInt32Reader().read(s);
    if (n < 0 || static_cast<uint64_t>(n) * itemBytes > s->bytesLeft()) throw QvError(eOutOfRange);
    return n;
}

void announce(const QvBmExDynamicTypeReadingContext& c, const QvSmartPtr<QvBmObject>& object) {
    for (int32_t i = 0; i < c.listeners.length(); ++i)
        if (c.listeners[i]) c.listeners[i]->onObjectCreated(object);
}

// A nested object: a presence byte; 1 makes a new object of the class and tells the listeners.
template <class X>
QvSmartPtr<X> readObject(const QvBmExDynamicTypeReadingContext& c, QvStreamBuf* s) {
    if (!QvUInt8Reader().read(s)) return QvSmartPtr<X>();
    QvSmartPtr<X> object = X::createObject();
    announce(c, QvSmartPtr<QvBmObject>(object));
    return object;
}

template <class K, class V, class ReadKey, class ReadValue>
std::map<K, V> readMap(QvStreamBuf* s, uint64_t entryBytes, ReadKey readKey, ReadValue readValue) {
    std::map<K, V> map;
    const int32_t n = readCount(s, entryBytes);
    for (int32_t i = 0; i < n; ++i) {
        K key = readKey();
        V value = readValue();
        map.emplace(std::move(key), std::move(value));
    }
    return map;
}

QvLmVariant readParamValue(QvStreamBuf* s) {
    const int32_t kind = QvInt32Reader().read(s);
    switch (kind) {
    case QvVariant::kEmpty:
        return QvLmVariant();
    case QvVariant::kInt32:
        return QvLmVariant(QvVariant(QvInt32Reader().read(s)));
    case QvVariant::kDouble:
        return QvLmVariant(QvVariant(doubleReader().read(s)));
    case QvVariant::kString:
        return QvLmVariant(QvVariant(QvStringReader().read(s)));
    case QvVariant::kDbStub:
        return QvLmVariant(readId(s).stub());
    default:
        throw QvError(eInvalidInput);
    }
}

// The schemas and fields that streams name live as long as the process (the objects read keep
// plain pointers to them), so one load must not make them without bound: past these counts a new
// name of that load is refused with QvError 145 and the names already made are still found. A
// later load makes its own.
constexpr size_t kMaxStorageSchemas = 1024;
constexpr size_t kMaxStorageFields = 16384;  // over all schemas

struct StorageSchema {
    std::unique_ptr<QvLmClass> cls;
    std::map<QvString, QvLmProperty*> fields;
};

// The names one load made. A load is told by its unused-storage container, which lives as long
// as the load: the container's control block stays while the count holds it, so a later load
// never takes the count of one that ended.
struct LoadCount {
    std::weak_ptr<QvBmUnusedStoragesContainer> load;
    size_t schemas = 0;
    size_t fields = 0;
};

std::mutex g_schemaLock;
std::map<QvString, StorageSchema>& schemas() {
    static auto* m = new std::map<QvString, StorageSchema>;
    return *m;
}
// The loads under way that made a name; reads without a container count as one load.
std::vector<LoadCount>& loadCounts() {
    static auto* v = new std::vector<LoadCount>;
    return *v;
}
LoadCount& noLoadCount() {
    static auto* c = new LoadCount;
    return *c;
}

// Under g_schemaLock.
LoadCount& countOf(const std::shared_ptr<QvBmUnusedStoragesContainer>& load) {
    if (!load) return noLoadCount();
    std::vector<LoadCount>& counts = loadCounts();
    std::erase_if(counts, [](const LoadCount& c) { return c.load.expired(); });
    for (LoadCount& c : counts)
        if (!c.load.owner_before(load) && !load.owner_before(c.load)) return c;
    return counts.emplace_back(LoadCount{load});
}

// Under g_schemaLock.
StorageSchema& schemaNamed(const QvString& name, const std::shared_ptr<QvBmUnusedStoragesContainer>& load) {
    auto it = schemas().find(name);
    if (it != schemas().end()) return it->second;
    LoadCount& count = countOf(load);
    if (count.schemas >= kMaxStorageSchemas) throw QvError(eOutOfRange);
    auto cls = std::make_unique<QvLmClass>(name, QvBmObject::desc());
    StorageSchema& schema = schemas()[name];
    schema.cls = std::move(cls);
    ++count.schemas;
    return schema;
}

}  // namespace

namespace strake::loader {
QvLmClass* storageSchema(const QvString& name, const std::shared_ptr<QvBmUnusedStoragesContainer>& load) {
    std::lock_guard<std::mutex> guard(g_schemaLock);
    return schemaNamed(name, load).cls.get();
}
QvLmProperty* storageField(const QvString& schema, const QvString& field,
                           const std::shared_ptr<QvBmUnusedStoragesContainer>& load) {
    std::lock_guard<std::mutex> guard(g_schemaLock);
    StorageSchema& s = schemaNamed(schema, load);
    auto it = s.fields.find(field);
    if (it != s.fields.end()) return it->second;
    LoadCount& count = countOf(load);
    if (count.fields >= kMaxStorageFields) throw QvError(eOutOfRange);
    QvLmProperty* property = s.cls->addProperty(field, QvVariant::kVariant);
    s.fields.emplace(field, property);
    ++count.fields;
    return property;
}
}  // namespace strake::loader

ESField201220230Reader::~ESField201220230Reader() = default;
QvLmProperty* ESField201220230Reader::read(QvStreamBuf* s) const {
    const QvString schema = QvStringReader().read(s);
    const QvString field = QvStringReader().read(s);
    if (schema.isEmpty()) return nullptr;
    return strake::loader::storageField(schema, field, m_context.storagesContainer);
}

ESSchema202120230Reader::~ESSchema202120230Reader() = default;
QvLmClass* ESSchema202120230Reader::read(QvStreamBuf* s) const {
    const QvString name = QvStringReader().read(s);
    return name.isEmpty() ? nullptr : strake::loader::storageSchema(name, m_context.storagesContainer);
}

IdentifierSource201120230Reader::~IdentifierSource201120230Reader() = default;
QvDbHandle IdentifierSource201120230Reader::read(QvStreamBuf* s) const { return QvDbHandle(QvUInt64Reader().read(s)); }

TriangulationFixedVert201120230Reader::~TriangulationFixedVert201120230Reader() = default;
QvGePoint3d TriangulationFixedVert201120230Reader::read(QvStreamBuf* s) const {
    return QvGePoint3dReader<double>().read(s);
}

TableData201220230Reader::~TableData201220230Reader() = default;
QvSmartPtr<QvBmTableData> TableData201220230Reader::read(QvStreamBuf*) const {
    // No fields of its own: fills the target, or makes and announces a new object.
    if (m_context.target) {
        QvSmartPtr<QvBmTableData> t = qvQueryX<QvBmTableData>(m_context.target);
        if (!t) throw QvError_NotThatKindOfClass(m_context.target->isA(), QvBmTableData::desc());
        return t;
    }
    QvSmartPtr<QvBmTableData> object = QvBmTableData::createObject();
    announce(m_context, QvSmartPtr<QvBmObject>(object));
    return object;
}

LoadedFamilyInfo201320230Reader::~LoadedFamilyInfo201320230Reader() = default;
QvBmLoadedFamilyInfoValue LoadedFamilyInfo201320230Reader::read(QvStreamBuf* s) const {
    QvBmLoadedFamilyInfoValue v;
    v.first = readId(s);
    const int32_t n = readCount(s, sizeof(QvGUID));
    v.second.reserve(n);
    for (int32_t i = 0; i < n; ++i) v.second.append(readGuid(s));
    return v;
}

GeomRefMap201120230Reader::~GeomRefMap201120230Reader() = default;
QvBmGeomRefMap GeomRefMap201120230Reader::read(QvStreamBuf* s) const {
    return readMap<QvSmartPtr<QvBmGeomRef>, QvSmartPtr<QvBmGeomRef>>(
        s, 2, [&] { return readObject<QvBmGeomRef>(m_context, s); },
        [&] { return readObject<QvBmGeomRef>(m_context, s); });
}

HeldRebarInstanceMap201320230Reader::~HeldRebarInstanceMap201320230Reader() = default;
QvBmHeldRebarInstanceMap HeldRebarInstanceMap201320230Reader::read(QvStreamBuf* s) const {
    return readMap<QvBmHeldRebarInstanceKey, QvSmartPtr<QvBmHeldRebarInstance>>(
        s, sizeof(QvBmHeldRebarInstanceKey) + 1,
        [&] {
            QvBmHeldRebarInstanceKey k;
            s->getValue("bytes", QvStreamKind::kUInt8, &k, sizeof k);
            return k;
        },
        [&] { return readObject<QvBmHeldRebarInstance>(m_context, s); });
}

#define STRAKE_PICK_MAP(Name, Map, Value)                             \
    Name::~Name() = default;                                          \
    Map Name::read(QvStreamBuf* s) const {                            \
        return readMap<QvSmartPtr<QvBmPick>, QvSmartPtr<Value>>(      \
            s, 2, [&] { return readObject<QvBmPick>(m_context, s); }, \
            [&] { return readObject<Value>(m_context, s); });         \
    }
STRAKE_PICK_MAP(PickToAdjacentPickMap201120230Reader, QvBmPickToPickMap, QvBmPick)
STRAKE_PICK_MAP(PickToPickMap201120230Reader, QvBmPickToPickMap, QvBmPick)
STRAKE_PICK_MAP(PickToAdjacentPicksMap201120230Reader, QvBmPickToPickSetMap, QvBmSerializedPickSet)
STRAKE_PICK_MAP(PickToPickSetMap201120230Reader, QvBmPickToPickSetMap, QvBmSerializedPickSet)
#undef STRAKE_PICK_MAP

ParamSet201120230Reader::~ParamSet201120230Reader() = default;
QvBmParamSetMap ParamSet201120230Reader::read(QvStreamBuf* s) const {
    return readMap<QvBmObjectId, QvLmVariant>(
        s, 12, [&] { return readId(s); }, [&] { return readParamValue(s); });
}
