/*
 * Implements test doubles that log the calls made to them and pass those calls on to the SDK base
 * classes, so the real behaviour still runs. The container and the dynamic queue log before they
 * forward, while the out queue forwards first because its log entry holds the result. The
 * listeners have no base call to make: they keep the object pointers and, when they share an
 * EventLog, add their lines to one common sequence. The describe overloads turn queued values into
 * text that tests can compare.
 */
#include <testkit/recording_fakes.h>

#include <strake/blob.h>

#include <sstream>

namespace testkit {

std::string EventLog::joined() const {
    std::string out;
    for (size_t i = 0; i < events.size(); ++i) {
        if (i) out += ", ";
        out += events[i];
    }
    return out;
}

void RecordingClassesContainer::record(const char* op, uint32_t index) {
    // The position is compared with the number of calls logged so far, so clearCalls() restarts
    // the count. With failAtCall(2), two calls go through and the third throws.
    if (m_failAt >= 0 && static_cast<int64_t>(m_calls.size()) == m_failAt) {
        // Disarmed before the throw, and the failed call is not logged, so a retry takes the same
        // position and succeeds.
        m_failAt = -1;
        throw QvError(m_failCode);
    }
    m_calls.push_back({op, index});
}

void RecordingClassesContainer::addWritersFactory(uint32_t index, WritersFactory factory) {
    // Recording comes first in each of these overrides: when it throws, the base container is left
    // unchanged.
    record("addWritersFactory", index);
    ClassesContainer::addWritersFactory(index, std::move(factory));
}
void RecordingClassesContainer::removeWritersFactory(uint32_t index) {
    record("removeWritersFactory", index);
    ClassesContainer::removeWritersFactory(index);
}
void RecordingClassesContainer::addReadersFactory(uint32_t index, ReadersFactory factory) {
    record("addReadersFactory", index);
    ClassesContainer::addReadersFactory(index, std::move(factory));
}
void RecordingClassesContainer::removeReadersFactory(uint32_t index) {
    record("removeReadersFactory", index);
    ClassesContainer::removeReadersFactory(index);
}
void RecordingClassesContainer::addComposeForLoad(uint32_t index, ComposeForLoad callback) {
    record("addComposeForLoad", index);
    ClassesContainer::addComposeForLoad(index, std::move(callback));
}
void RecordingClassesContainer::removeComposeForLoad(uint32_t index) {
    record("removeComposeForLoad", index);
    ClassesContainer::removeComposeForLoad(index);
}

std::vector<uint32_t> RecordingClassesContainer::indices(const std::string& op) const {
    std::vector<uint32_t> out;
    for (const Call& c : m_calls)
        if (c.op == op) out.push_back(c.index);
    return out;
}

QvBmCondInt16 RecordingOutQueue::addDynamicProperty(const QvLmProperty& property, const QvLmVariant& value) {
    // The handle exists only after the base call, so a call that throws there leaves no entry.
    QvBmCondInt16 h = QvBmOutQueue::addDynamicProperty(property, value);
    m_calls.push_back({"property", property.name().toUtf8(), value, h.value});
    return h;
}

QvBmCondInt16 RecordingOutQueue::addDynamicProperty(QvLmClass* cls, const QvLmVariant& value) {
    QvBmCondInt16 h = QvBmOutQueue::addDynamicProperty(cls, value);
    m_calls.push_back({"class", cls ? cls->name().toUtf8() : std::string(), value, h.value});
    return h;
}

int32_t RecordingOutQueue::getStaticInteger(const QvLmProperty& property, const QvLmVariant& value) {
    // A preset replaces the base call entirely; the call is still logged, with the preset as its
    // result.
    int32_t n = m_hasPreset ? m_preset : QvBmOutQueue::getStaticInteger(property, value);
    m_calls.push_back({"static", property.name().toUtf8(), value, n});
    return n;
}

std::string describe(const QvLmVariant& v) {
    const QvVariant::Type t = v.type();
    if (t == QvVariant::kEmpty) return "empty";
    if (t == QvVariant::kBool) return v.getBool() ? "bool true" : "bool false";
    if (t == QvVariant::kInt32) return "int32 " + std::to_string(v.getInt32());
    if (t == QvVariant::kDouble) {
        std::ostringstream o;
        // Default stream formatting keeps six significant digits: 1.0 gives "double 1" and
        // 0.1234567 gives "double 0.123457", so closer values compare equal.
        o << "double " << v.getDouble();
        return o.str();
    }
    if (t == QvVariant::kString) return "string \"" + v.getString().toUtf8() + "\"";
    if (t == QvVariant::kDbStub) return "id " + std::to_string(QvDbStub::handleOf(v.getDbStubPtr()).value());
    if (t == QvVariant::kGUID) return "guid " + std::to_string(v.getGUID().data1);
    if (t == QvVariant::kRxObject) {
        const QvSmartPtr<QvBmBlobObject> blob = qvQueryX<QvBmBlobObject>(v.getRxObjectPtr());
        // Without a blob, the raw pointer tells a null object from one of another class.
        if (!blob) return v.getRxObjectPtr() ? "object" : "object null";
        std::string out = "blob";
        for (uint32_t i = 0; i < blob->blobImpl()->size(); ++i)
            out += " " + std::to_string(blob->blobImpl()->data()[i]);
        return out;
    }
    // A bit test, unlike the whole-type comparisons above, so arrays of any element type land
    // here. An untyped array of int32 1 and string x gives [int32 1, string "x"].
    if (t & QvVariant::kArray) {
        std::string out = t == QvVariant::kVariantArray ? "[" : "t" + std::to_string(t) + "[";
        const QvArray<QvLmVariant>& items = v.getVariantArray();
        for (int32_t i = 0; i < items.length(); ++i) out += (i ? ", " : "") + describe(items[i]);
        return out + "]";
    }
    return "type " + std::to_string(t);
}

// Results are left out of the text; compare handles and static integers through calls(). A null
// class has an empty name, as in "class : int32 7".
std::string describe(const RecordingOutQueue& queue) {
    std::string out;
    for (const auto& c : queue.calls())
        out += (out.empty() ? "" : "; ") + c.op + " " + c.name + ": " + describe(c.value);
    return out;
}

void RecordingDynamicQueue::addData(const QvBm::Loader::ValueDisposition& d, const QvLmVariant& value) {
    // Logged before forwarding, so the entry stays even if the base call throws.
    m_calls.push_back({"addData", d, value, 0});
    QvBmDynamicQueue::addData(d, value);
}
void RecordingDynamicQueue::resolveDispositions(const QvBm::Loader::ValueDisposition& d) {
    // Operations without a value log an empty variant, and 0 where there is no number either.
    m_calls.push_back({"resolve", d, QvLmVariant(), 0});
    QvBmDynamicQueue::resolveDispositions(d);
}
void RecordingDynamicQueue::addHandle(const QvBm::Loader::ValueDisposition& d, QvBmCondInt16 handle) {
    m_calls.push_back({"handle", d, QvLmVariant(), handle.value});
    QvBmDynamicQueue::addHandle(d, handle);
}
void RecordingDynamicQueue::addStaticInteger(const QvBm::Loader::ValueDisposition& d, int32_t value) {
    m_calls.push_back({"static", d, QvLmVariant(), value});
    QvBmDynamicQueue::addStaticInteger(d, value);
}

namespace {
std::string classNameOf(const QvSmartPtr<QvBmObject>& object) {
    if (!object) return "null";
    QvRxClass* cls = object->isA();
    return cls ? cls->name().toUtf8() : "?";
}
}  // namespace

// The log is held as a plain pointer, so it must outlive the listener.
QvSmartPtr<RecordingWritingListener> RecordingWritingListener::create(std::string name, EventLog* log) {
    return QvRxObjectImpl<RecordingWritingListener>::createObject(std::move(name), log);
}

void RecordingWritingListener::onObjectWriting(const QvSmartPtr<QvBmObject>& object) {
    // The count starts at 1 here, so the default throwOnCall of 0 never matches. A throwing call
    // is counted too, so the next one passes.
    if (++m_calls == throwOnCall) throw QvError(eInvalidInput);
    // Stored without a reference: good for comparing identity, but dereference it only while
    // something else keeps the object alive.
    m_objects.push_back(object.get());
    if (m_log) m_log->add(m_name + " writing " + classNameOf(object));
}

QvSmartPtr<RecordingReadingListener> RecordingReadingListener::create(std::string name, EventLog* log) {
    return QvRxObjectImpl<RecordingReadingListener>::createObject(std::move(name), log);
}

void RecordingReadingListener::event(const char* what, const QvSmartPtr<QvBmObject>& object) {
    if (m_log) m_log->add(m_name + " " + what + " " + classNameOf(object));
}

void RecordingReadingListener::onObjectCreated(const QvSmartPtr<QvBmObject>& object) {
    // Created and read notifications share one counter: with throwOnCall at 2, a created call
    // followed by a read call throws in the read.
    if (++m_calls == throwOnCall) throw QvError(eInvalidInput);
    m_created.push_back(object.get());
    event("created", object);
}

void RecordingReadingListener::onObjectRead(const QvSmartPtr<QvBmObject>& object) {
    if (++m_calls == throwOnCall) throw QvError(eInvalidInput);
    m_read.push_back(object.get());
    event("read", object);
}

}  // namespace testkit
