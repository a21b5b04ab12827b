#pragma once
// Recording stand-ins of the SDK objects a module talks to. Each forwards to the real behaviour of
// its base class and keeps a log of the calls, so a test can compare the order and arguments.

#include <strake/strake.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

// A shared, ordered log of events from several fakes ("A writing Wall", "B created Door", ...).
struct EventLog {
    std::vector<std::string> events;
    void add(std::string event) { events.push_back(std::move(event)); }
    std::string joined() const;
};

// The class container, recording every registration call: {"addWritersFactory", 12}, ...
class RecordingClassesContainer : public QvBm::Format::ClassesContainer {
public:
    struct Call {
        std::string op;
        uint32_t index;
        bool operator==(const Call& o) const { return op == o.op && index == o.index; }
    };

    static QvSmartPtr<RecordingClassesContainer> create() {
        return QvSmartPtr<RecordingClassesContainer>(new RecordingClassesContainer);
    }

    void addWritersFactory(uint32_t index, WritersFactory factory) override;
    void removeWritersFactory(uint32_t index) override;
    void addReadersFactory(uint32_t index, ReadersFactory factory) override;
    void removeReadersFactory(uint32_t index) override;
    void addComposeForLoad(uint32_t index, ComposeForLoad callback) override;
    void removeComposeForLoad(uint32_t index) override;

    const std::vector<Call>& calls() const { return m_calls; }
    // Calls of one operation, their indices in order.
    std::vector<uint32_t> indices(const std::string& op) const;
    void clearCalls() { m_calls.clear(); }
    // The call with this position (0-based, counting every operation) raises QvError `code`
    // instead of registering; -1 turns it off.
    void failAtCall(int64_t position, int32_t code = eOutOfMemory) {
        m_failAt = position;
        m_failCode = code;
    }

private:
    void record(const char* op, uint32_t index);
    std::vector<Call> m_calls;
    int64_t m_failAt = -1;
    int32_t m_failCode = eOutOfMemory;
};

// The output queue, recording each call with the property's name (or the class's), the value and
// the handle or integer it gave. A test may preset what getStaticInteger returns.
class RecordingOutQueue : public QvBmOutQueue {
public:
    struct Call {
        std::string op;    // "property", "class" or "static"
        std::string name;  // property name, class name, or "" for a null class
        QvLmVariant value;
        int32_t result;  // the handle value or the static integer
    };

    QvBmCondInt16 addDynamicProperty(const QvLmProperty& property, const QvLmVariant& value) override;
    QvBmCondInt16 addDynamicProperty(QvLmClass* cls, const QvLmVariant& value) override;
    int32_t getStaticInteger(const QvLmProperty& property, const QvLmVariant& value) override;

    const std::vector<Call>& calls() const { return m_calls; }
    void presetStaticInteger(int32_t value) {
        m_hasPreset = true;
        m_preset = value;
    }

private:
    std::vector<Call> m_calls;
    bool m_hasPreset = false;
    int32_t m_preset = 0;
};

// A variant as text, for comparing queued values: "int32 7", "double 1.5", "string \"x\"",
// "id 3" (a stub by its handle, "id 0" for null), "guid <data1>", "empty", "blob 1 2 ..." (a blob
// object by its bytes), "object"; an array as "t<type>[...]", an untyped one as "[...]".
std::string describe(const QvLmVariant& value);
// The queue's calls as "<op> <name>: <value>", joined by "; ".
std::string describe(const RecordingOutQueue& queue);

// The dynamic queue, recording each call.
class RecordingDynamicQueue : public QvBmDynamicQueue {
public:
    struct Call {
        std::string op;  // "addData", "resolve", "handle", "static"
        QvBm::Loader::ValueDisposition disposition;
        QvLmVariant value;
        int32_t number;  // handle or static integer
    };

    void addData(const QvBm::Loader::ValueDisposition& disposition, const QvLmVariant& value) override;
    void resolveDispositions(const QvBm::Loader::ValueDisposition& disposition) override;
    void addHandle(const QvBm::Loader::ValueDisposition& disposition, QvBmCondInt16 handle) override;
    void addStaticInteger(const QvBm::Loader::ValueDisposition& disposition, int32_t value) override;

    const std::vector<Call>& calls() const { return m_calls; }

private:
    std::vector<Call> m_calls;
};

// Listeners. Each keeps the objects it was called with and, when given a log, adds
// "<name> writing|created|read <class name>" to it. `throwOnCall` makes the n-th call (1-based)
// raise QvError 295 before anything is recorded.
class RecordingWritingListener : public WritingListener {
public:
    static QvSmartPtr<RecordingWritingListener> create(std::string name, EventLog* log = nullptr);
    RecordingWritingListener(std::string name, EventLog* log) : m_name(std::move(name)), m_log(log) {}
    void onObjectWriting(const QvSmartPtr<QvBmObject>& object) override;
    const std::vector<QvBmObject*>& objects() const { return m_objects; }
    int throwOnCall = 0;

private:
    std::string m_name;
    EventLog* m_log;
    std::vector<QvBmObject*> m_objects;
    int m_calls = 0;
};

class RecordingReadingListener : public ReadingListener {
public:
    static QvSmartPtr<RecordingReadingListener> create(std::string name, EventLog* log = nullptr);
    RecordingReadingListener(std::string name, EventLog* log) : m_name(std::move(name)), m_log(log) {}
    void onObjectCreated(const QvSmartPtr<QvBmObject>& object) override;
    void onObjectRead(const QvSmartPtr<QvBmObject>& object) override;
    const std::vector<QvBmObject*>& created() const { return m_created; }
    const std::vector<QvBmObject*>& read() const { return m_read; }
    int throwOnCall = 0;

private:
    void event(const char* what, const QvSmartPtr<QvBmObject>& object);
    std::string m_name;
    EventLog* m_log;
    std::vector<QvBmObject*> m_created;
    std::vector<QvBmObject*> m_read;
    int m_calls = 0;
};

// Live counted objects and allocator blocks at construction; `leaked*` give what was added since.
class RefAudit {
public:
    RefAudit() : m_objects(strake::testing::liveObjects()), m_blocks(strake::testing::liveBlocks()) {}
    int64_t leakedObjects() const { return strake::testing::liveObjects() - m_objects; }
    int64_t leakedBlocks() const { return strake::testing::liveBlocks() - m_blocks; }
    bool balanced() const { return leakedObjects() == 0 && leakedBlocks() == 0; }

private:
    int64_t m_objects;
    int64_t m_blocks;
};

}  // namespace testkit
