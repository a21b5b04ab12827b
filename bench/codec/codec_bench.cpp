// Objects per second and bytes per second of the codec: N objects of a mixed set of classes read
// through the registered 2022 reader entry functions from one stream (with a dynamic queue per
// object, and with one queue for the whole stream as a loader keeps it), and the same objects
// written through the registered 2023 writer entry functions into one memory stream that has
// its room before the write; beside them protobuf on the same values, and memcpy of the same
// byte count. Each figure is the median of the runs.
//
// Protobuf works on one typed message per object (codec_values.proto): the values the object's
// writer writes, or its reader reads, each in a field of its own, an owned object in a nested
// message. It serialises every message with one size pass into a buffer that has its room, and
// parses the read side's messages into new messages, once on the heap and once on an arena; the
// table gives the codec's speed against both.
//
//   codec_bench [--repeat R] [--ids few|many|both] [--one-queue-max N] [--survey] [N...]
//               (N: 10000 100000 1000000; --one-queue-max skips the one-queue read above N objects)
//
// The streams come from the readers themselves: a stream that answers every read with a made-up
// value (counts of 2, short strings, ids) keeps the byte form of each answer, written by the
// stand-in's primitive writers; those bytes read back give an object of the same values. Each
// object then gets ids of its own: with "many" ids object i holds ids around i (1..N), with
// "few" they repeat within 1..1000. The objects the readers return are the ones written.
//
// --survey lists every class that reads and writes this way, with its bytes per object.
#include "gleaner/registration.h"
#include "quillset_module.h"

#include <strake/container.h>
#include <strake/formats.h>
#include <strake/reading.h>
#include <strake/rxobject.h>
#include <strake/stream.h>
#include <strake/variant.h>
#include <strake/writing.h>

#ifdef CODEC_BENCH_PROTOBUF
#include "codec_values.pb.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using QvBm::Format::ClassesContainer;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The classes of the mix (from those --survey lists): element classes with their element base
// part and queued properties, owned sub-objects, id arrays and maps, points, strings, a raster
// image's bytes and plain scalars.
const char* const kMix[] = {
    "QvBmDirectShape",      "QvBmStairsType",           "QvBmZoneElement",  "QvBmPattern",
    "QvBmAssemblyInstance", "QvBmSunAndShadowSettings", "QvBmViewport",     "QvBmElectricalCircuit",
    "QvBmFabricationPart",  "QvBmMultiplePoints",       "QvBmARasterImage", "QvBmTextNoteData",
    "QvBmPartitionTable",
};

// A value that a reader asked for, and where it lies in the stream.
struct Token {
    QvStreamKind kind;
    uint32_t count;
    bool isString;
    bool isId;
    uint64_t offset;   // of the first element
    std::string text;  // a string's, in UTF-8
};

// Answers every read with a made-up value and keeps the byte form of each answer.
class SynthStream : public QvStreamBuf {
public:
    void putBytes(const void*, uint64_t) override { throw std::logic_error("a reading stream"); }
    void getBytes(void* bytes, uint64_t count) override {
        budget();
        std::memset(bytes, 0x11, count);
        m_out.putBytes(bytes, count);
    }
    uint64_t tell() const override { return m_out.length(); }
    void seek(uint64_t) override { throw std::logic_error("no seek"); }
    uint64_t length() const override { return m_out.length() + (uint64_t(1) << 30); }

    void readValue(const char* tag, QvStreamKind kind, void* elements, uint32_t count) override {
        budget();
        Token t{kind, count, false, false, m_out.length(), {}};
        for (uint32_t i = 0; i < count; ++i) fill(kind, static_cast<uint8_t*>(elements) + i * qvStreamKindWidth(kind));
        // A 64-bit unsigned value is an id wherever the stand-in writes one (handles, element ids).
        t.isId = kind == QvStreamKind::kUInt64;
        if (t.isId)
            for (uint32_t i = 0; i < count; ++i) static_cast<uint64_t*>(elements)[i] = 1 + m_ids++;
        m_out.writeValue(tag, kind, elements, count);
        m_tokens.push_back(std::move(t));
    }
    QvString readString(const char* tag) override {
        budget();
        QvString s(u"Level 2");
        m_tokens.push_back(Token{QvStreamKind::kInt32, 1, true, false, m_out.length(), s.toUtf8()});
        m_out.writeString(tag, s);
        return s;
    }

    std::vector<uint8_t> bytes() const { return m_out.bytes(); }
    const std::vector<Token>& tokens() const { return m_tokens; }

private:
    void budget() {
        // A class whose made-up counts nest without end is no class for the mix.
        if (++m_reads > 4000) throw std::runtime_error("nests too deep");
    }
    void fill(QvStreamKind kind, uint8_t* p) const {
        switch (kind) {
        case QvStreamKind::kInt8:
        case QvStreamKind::kUInt8:
        case QvStreamKind::kBool:
            *p = 1;
            break;
        case QvStreamKind::kInt16:
        case QvStreamKind::kUInt16: {
            int16_t v = 1;
            std::memcpy(p, &v, 2);
            break;
        }
        case QvStreamKind::kInt32:
        case QvStreamKind::kUInt32: {
            int32_t v = 2;
            std::memcpy(p, &v, 4);
            break;
        }
        case QvStreamKind::kInt64:
        case QvStreamKind::kUInt64: {
            int64_t v = 3;
            std::memcpy(p, &v, 8);
            break;
        }
        case QvStreamKind::kFloat: {
            float v = 1.5f;
            std::memcpy(p, &v, 4);
            break;
        }
        case QvStreamKind::kDouble: {
            double v = 2.25;
            std::memcpy(p, &v, 8);
            break;
        }
        }
    }
    QvMemoryStreamBuf m_out;
    std::vector<Token> m_tokens;
    int m_reads = 0;
    uint64_t m_ids = 0;
};

#ifdef CODEC_BENCH_PROTOBUF
namespace pb = google::protobuf;

// How many values of each kind a stream or a message holds. A count before an array is an
// integer of the stream; the message holds it as the array's length.
struct Tally {
    uint64_t integers = 0, booleans = 0, floats = 0, doubles = 0, strings = 0, ids = 0;
    bool operator==(const Tally&) const = default;
    std::string text() const {
        return std::to_string(integers) + " integers, " + std::to_string(booleans) + " booleans, " +
               std::to_string(floats) + " floats, " + std::to_string(doubles) + " doubles, " + std::to_string(strings) +
               " strings, " + std::to_string(ids) + " ids";
    }
};

Tally tally(const std::vector<Token>& tokens) {
    Tally t;
    for (const Token& token : tokens) {
        if (token.isString) ++t.strings;
        else if (token.isId) t.ids += token.count;
        else if (token.kind == QvStreamKind::kBool) t.booleans += token.count;
        else if (token.kind == QvStreamKind::kFloat) t.floats += token.count;
        else if (token.kind == QvStreamKind::kDouble) t.doubles += token.count;
        else t.integers += token.count;
    }
    return t;
}

bool counted(const pb::FieldDescriptor* f) { return f->options().GetExtension(codec_bench::counted); }

// The values a message holds: every single field that is set, every element of a repeated
// field, every byte of a bytes field (the stream's uint8 values), nested messages included.
void addTally(const pb::Message& m, Tally& t) {
    const pb::Reflection* r = m.GetReflection();
    const pb::Descriptor* d = m.GetDescriptor();
    for (int k = 0; k < d->field_count(); ++k) {
        const pb::FieldDescriptor* f = d->field(k);
        if (counted(f)) ++t.integers;
        const int n = f->is_repeated() ? r->FieldSize(m, f) : r->HasField(m, f) ? 1 : 0;
        switch (f->type()) {
        case pb::FieldDescriptor::TYPE_MESSAGE:
            for (int i = 0; i < n; ++i)
                addTally(f->is_repeated() ? r->GetRepeatedMessage(m, f, i) : r->GetMessage(m, f), t);
            break;
        case pb::FieldDescriptor::TYPE_BYTES:
            if (n) t.integers += r->GetString(m, f).size();
            break;
        case pb::FieldDescriptor::TYPE_STRING:
            t.strings += n;
            break;
        case pb::FieldDescriptor::TYPE_BOOL:
            t.booleans += n;
            break;
        case pb::FieldDescriptor::TYPE_FLOAT:
            t.floats += n;
            break;
        case pb::FieldDescriptor::TYPE_DOUBLE:
            t.doubles += n;
            break;
        case pb::FieldDescriptor::TYPE_FIXED64:
            t.ids += n;
            break;
        default:
            t.integers += n;
        }
    }
}

// Fills a message from the values of one object's stream, its fields in order: a single field
// takes one value (a point takes three fields), a string field a string, a bytes field a value
// of uint8 elements; a counted field takes the count, then that many values or nested messages.
// A value of another kind than its field's, or one left over, is an error.
class Filler {
public:
    Filler(const std::vector<Token>& tokens, const uint8_t* bytes) : m_tokens(tokens), m_bytes(bytes) {}

    void fill(pb::Message& m) {
        const pb::Reflection* r = m.GetReflection();
        const pb::Descriptor* d = m.GetDescriptor();
        for (int k = 0; k < d->field_count(); ++k) {
            const pb::FieldDescriptor* f = d->field(k);
            if (!counted(f)) {
                if (f->is_repeated()) fail(f, "is an array without a count");
                if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) fail(f, "is a single nested message");
                if (f->type() == pb::FieldDescriptor::TYPE_STRING) r->SetString(&m, f, value(f).text);
                else if (f->type() == pb::FieldDescriptor::TYPE_BYTES) r->SetString(&m, f, byteString(value(f)));
                else put(m, f, element(f));
                continue;
            }
            const int32_t n = count(f);
            for (int32_t i = 0; i < n; ++i) {
                if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
                    fill(*r->AddMessage(&m, f));
                } else if (f->type() == pb::FieldDescriptor::TYPE_BYTES) {
                    r->SetString(&m, f, r->GetString(m, f) + byteString(value(f)));
                } else {
                    const Token& t = value(f);
                    if (f->type() == pb::FieldDescriptor::TYPE_STRING) r->AddString(&m, f, t.text);
                    else
                        for (uint32_t e = 0; e < t.count; ++e) put(m, f, {&t, at(t, e)});
                }
            }
        }
    }
    bool done() const { return m_token == m_tokens.size(); }

private:
    struct Element {
        const Token* token;
        const uint8_t* bytes;
    };

    [[noreturn]] static void fail(const pb::FieldDescriptor* f, const std::string& why) {
        throw std::runtime_error("protobuf field " + f->full_name() + " " + why);
    }
    const uint8_t* at(const Token& t, uint32_t e) const {
        return m_bytes + t.offset + uint64_t(e) * qvStreamKindWidth(t.kind);
    }

    const Token& current(const pb::FieldDescriptor* f) const {
        if (m_token == m_tokens.size()) fail(f, "has no value left in the stream");
        return m_tokens[m_token];
    }
    Element next() {
        const Token& t = m_tokens[m_token];
        const Element e{&t, at(t, m_element)};
        if (++m_element == t.count) {
            m_element = 0;
            ++m_token;
        }
        return e;
    }
    // The next value whole, of the field's kind.
    const Token& value(const pb::FieldDescriptor* f) {
        if (m_element != 0) fail(f, "starts inside a value");
        const Token& t = current(f);
        if (!takes(f, t)) fail(f, "meets a value of another kind");
        m_token++;
        return t;
    }
    // The next element of a value, of the field's kind.
    Element element(const pb::FieldDescriptor* f) {
        if (!takes(f, current(f))) fail(f, "meets a value of another kind");
        return next();
    }
    int32_t count(const pb::FieldDescriptor* f) {
        const Token& t = current(f);
        if (t.isString || t.kind != QvStreamKind::kInt32) fail(f, "has no int32 count before it");
        const int32_t n = load<int32_t>(next().bytes);
        if (n < 0) fail(f, "has a negative count");
        return n;
    }
    std::string byteString(const Token& t) const {
        return std::string(reinterpret_cast<const char*>(at(t, 0)), t.count);
    }

    static bool takes(const pb::FieldDescriptor* f, const Token& t) {
        using K = QvStreamKind;
        using F = pb::FieldDescriptor;
        switch (f->type()) {
        case F::TYPE_STRING:
            return t.isString;
        case F::TYPE_FIXED64:
            return t.isId;
        default:
            break;
        }
        if (t.isString || t.isId) return false;
        switch (f->type()) {
        case F::TYPE_INT32:
            return t.kind == K::kInt8 || t.kind == K::kInt16 || t.kind == K::kInt32;
        case F::TYPE_UINT32:
            return t.kind == K::kUInt8 || t.kind == K::kUInt16 || t.kind == K::kUInt32;
        case F::TYPE_BYTES:
            return t.kind == K::kUInt8;
        case F::TYPE_INT64:
            return t.kind == K::kInt64;
        case F::TYPE_UINT64:
            return t.kind == K::kUInt64;
        case F::TYPE_BOOL:
            return t.kind == K::kBool;
        case F::TYPE_FLOAT:
            return t.kind == K::kFloat;
        case F::TYPE_DOUBLE:
            return t.kind == K::kDouble;
        default:
            return false;
        }
    }
    template <class T>
    static T load(const uint8_t* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // One element into a single field, or appended to a repeated one.
    static void put(pb::Message& m, const pb::FieldDescriptor* f, Element e) {
        const pb::Reflection* r = m.GetReflection();
        const uint8_t* p = e.bytes;
        const bool add = f->is_repeated();
        switch (e.token->kind) {
        case QvStreamKind::kInt8:
        case QvStreamKind::kInt16:
        case QvStreamKind::kInt32: {
            const int32_t v = e.token->kind == QvStreamKind::kInt8    ? load<int8_t>(p)
                              : e.token->kind == QvStreamKind::kInt16 ? load<int16_t>(p)
                                                                      : load<int32_t>(p);
            add ? r->AddInt32(&m, f, v) : r->SetInt32(&m, f, v);
            break;
        }
        case QvStreamKind::kUInt8:
        case QvStreamKind::kUInt16:
        case QvStreamKind::kUInt32: {
            const uint32_t v = e.token->kind == QvStreamKind::kUInt8    ? load<uint8_t>(p)
                               : e.token->kind == QvStreamKind::kUInt16 ? load<uint16_t>(p)
                                                                        : load<uint32_t>(p);
            add ? r->AddUInt32(&m, f, v) : r->SetUInt32(&m, f, v);
            break;
        }
        case QvStreamKind::kInt64:
            add ? r->AddInt64(&m, f, load<int64_t>(p)) : r->SetInt64(&m, f, load<int64_t>(p));
            break;
        case QvStreamKind::kUInt64:
            add ? r->AddUInt64(&m, f, load<uint64_t>(p)) : r->SetUInt64(&m, f, load<uint64_t>(p));
            break;
        case QvStreamKind::kBool:
            add ? r->AddBool(&m, f, *p != 0) : r->SetBool(&m, f, *p != 0);
            break;
        case QvStreamKind::kFloat:
            add ? r->AddFloat(&m, f, load<float>(p)) : r->SetFloat(&m, f, load<float>(p));
            break;
        case QvStreamKind::kDouble:
            add ? r->AddDouble(&m, f, load<double>(p)) : r->SetDouble(&m, f, load<double>(p));
            break;
        }
    }

    const std::vector<Token>& m_tokens;
    const uint8_t* m_bytes;
    size_t m_token = 0;
    uint32_t m_element = 0;
};

// One object's message, from the values of its stream; a message that does not hold as many
// values of each kind as the stream is an error, not a figure.
std::unique_ptr<pb::Message> makeMessage(const pb::Message& prototype, const std::vector<Token>& tokens,
                                         const uint8_t* bytes) {
    std::unique_ptr<pb::Message> m(prototype.New());
    Filler filler(tokens, bytes);
    filler.fill(*m);
    if (!filler.done()) throw std::runtime_error(prototype.GetTypeName() + " leaves values of the stream over");
    Tally held;
    addTally(*m, held);
    if (!(held == tally(tokens)))
        throw std::runtime_error(prototype.GetTypeName() + " holds " + held.text() + "; the stream " +
                                 tally(tokens).text());
    return m;
}

// The message of a class on one side: the class's name without its prefix, followed by the
// format's year where the two sides stream the class differently.
const pb::Message* prototypeOf(const std::string& className, const std::string& year) {
    const std::string name = "codec_bench." + className.substr(className.rfind("QvBm", 0) == 0 ? 4 : 0);
    const pb::DescriptorPool* pool = pb::DescriptorPool::generated_pool();
    const pb::Descriptor* d = pool->FindMessageTypeByName(name + year);
    if (!d) d = pool->FindMessageTypeByName(name);
    return d ? pb::MessageFactory::generated_factory()->GetPrototype(d) : nullptr;
}

// Passes every value on to a memory stream and keeps a token of each.
class CaptureStream : public QvStreamBuf {
public:
    void putBytes(const void* bytes, uint64_t count) override { m_out.putBytes(bytes, count); }
    void getBytes(void*, uint64_t) override { throw std::logic_error("a writing stream"); }
    uint64_t tell() const override { return m_out.tell(); }
    void seek(uint64_t p) override { m_out.seek(p); }
    uint64_t length() const override { return m_out.length(); }
    void writeValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) override {
        m_tokens.push_back(Token{kind, count, false, kind == QvStreamKind::kUInt64, m_out.tell(), {}});
        QvStreamBuf::writeValue(tag, kind, elements, count);
    }
    void writeString(const char* tag, const QvString& value) override {
        m_tokens.push_back(Token{QvStreamKind::kInt32, 1, true, false, m_out.tell(), value.toUtf8()});
        QvStreamBuf::writeString(tag, value);
    }

    std::vector<uint8_t> bytes() const { return m_out.bytes(); }
    const std::vector<Token>& tokens() const { return m_tokens; }
    void clear() {
        m_out.clear();
        m_tokens.clear();
    }

private:
    QvMemoryStreamBuf m_out;
    std::vector<Token> m_tokens;
};

std::vector<const pb::Message*> view(const std::vector<std::unique_ptr<pb::Message>>& messages) {
    std::vector<const pb::Message*> v;
    v.reserve(messages.size());
    for (const auto& m : messages) v.push_back(m.get());
    return v;
}

// The room the messages take, each after its length as a varint.
size_t serialisedSize(const std::vector<const pb::Message*>& messages) {
    size_t bytes = 0;
    for (const pb::Message* m : messages) {
        const size_t size = m->ByteSizeLong();
        bytes += pb::io::CodedOutputStream::VarintSize32(uint32_t(size)) + size;
    }
    return bytes;
}

// Every message into the buffer, each after its length as a varint: one size pass, into the
// room the messages take (serialisedSize). Returns the time.
double serialise(const std::vector<const pb::Message*>& messages, uint8_t* buffer, size_t room) {
    uint8_t* p = buffer;
    const uint8_t* end = p + room;
    const auto t0 = Clock::now();
    for (const pb::Message* m : messages) {
        const size_t size = m->ByteSizeLong();
        if (pb::io::CodedOutputStream::VarintSize32(uint32_t(size)) + size > size_t(end - p))
            throw std::runtime_error("protobuf's messages outgrow their room");
        p = pb::io::CodedOutputStream::WriteVarint32ToArray(uint32_t(size), p);
        p = m->SerializeWithCachedSizesToArray(p);
    }
    const auto t1 = Clock::now();
    if (p != end) throw std::runtime_error("protobuf's messages fall short of their room");
    return seconds(t0, t1);
}
#endif

class QuietWritingListener : public WritingListener {
public:
    void onObjectWriting(const QvSmartPtr<QvBmObject>&) override { ++calls; }
    uint64_t calls = 0;
};
class QuietReadingListener : public ReadingListener {
public:
    void onObjectCreated(const QvSmartPtr<QvBmObject>&) override { ++calls; }
    void onObjectRead(const QvSmartPtr<QvBmObject>&) override { ++calls; }
    uint64_t calls = 0;
};

// One class of the mix: its indices and the stream of one object.
struct MixClass {
    std::string name;
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    std::vector<uint8_t> bytes;
    std::vector<Token> tokens;
    uint64_t writtenBytes = 0;  // what the writer writes of an object
#ifdef CODEC_BENCH_PROTOBUF
    const pb::Message* readMessage = nullptr;
    const pb::Message* writeMessage = nullptr;
#endif
};

struct Codec {
    QvSmartPtr<ClassesContainer> readers;
    QvSmartPtr<ClassesContainer> writers;
    QvSmartPtr<QuietReadingListener> readListener;
    QvSmartPtr<QuietWritingListener> writeListener;
    std::map<std::string, uint32_t> readIndexOf, writeIndexOf;

    Codec() {
        readers = QvBm::Format::version2022::Readers::Internals::HostAppServices::container();
        writers = QvBm::Format::version2023::Writers::Internals::HostAppServices::container();
        readListener = QvRxObjectImpl<QuietReadingListener>::createObject();
        writeListener = QvRxObjectImpl<QuietWritingListener>::createObject();
        for (uint32_t i = 0; i < 5000; ++i) {
            if (writers->writersFactory(i))
                if (QvLmClass* c = writers->find(i)) writeIndexOf.emplace(c->name().toUtf8(), i);
            // A reader's class is that of the object it returns.
            if (readers->readersFactory(i)) {
                const std::string name = readClassName(i);
                if (!name.empty()) readIndexOf.emplace(name, i);
            }
        }
    }

    std::string readClassName(uint32_t index) const {
        try {
            QvBmDynamicQueue queue;
            auto ctx = readContext(&queue);
            SynthStream synth;
            const QvLmVariant v = readers->readObject(index, ctx, &synth);
            if (v.type() != QvVariant::kRxObject || !v.getRxObjectPtr()) return "";
            return v.getRxObjectPtr()->isA()->name().toUtf8();
        } catch (...) {
            return "";
        }
    }

    QvBmExDynamicTypeReadingContext readContext(QvBmDynamicQueue* queue) const {
        QvBmExDynamicTypeReadingContext ctx;
        ctx.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
        ctx.listeners.append(QvSmartPtr<ReadingListener>(readListener));
        ctx.queue = queue;
        return ctx;
    }
    QvBmGenericObjectWriterContext writeContext() const {
        QvBmGenericObjectWriterContext ctx;
        ctx.listeners.append(QvSmartPtr<WritingListener>(writeListener));
        ctx.classesContainer = writers.get();
        return ctx;
    }

    // The class read from a made-up stream and written back, or why not.
    std::string tryClass(const std::string& name, MixClass& out) const {
        auto r = readIndexOf.find(name);
        auto w = writeIndexOf.find(name);
        if (r == readIndexOf.end() || w == writeIndexOf.end()) return "not registered on both sides";
        out.name = name;
        out.readIndex = r->second;
        out.writeIndex = w->second;
        try {
            QvBmDynamicQueue queue;
            auto ctx = readContext(&queue);
            SynthStream synth;
            QvLmVariant object = readers->readObject(out.readIndex, ctx, &synth);
            out.bytes = synth.bytes();
            out.tokens = synth.tokens();
            QvMemoryStreamBuf again(out.bytes);
            QvBmDynamicQueue queue2;
            auto ctx2 = readContext(&queue2);
            object = readers->readObject(out.readIndex, ctx2, &again);
            if (again.tell() != again.length()) return "reads its stream back short";
            QvBmOutQueue outQueue;
            auto wctx = writeContext();
            wctx.outQueue = &outQueue;
            QvMemoryStreamBuf written;
            writers->writeObject(out.writeIndex, wctx, object, &written);
            out.writtenBytes = written.length();
        } catch (const QvError& e) {
            return "QvError " + std::to_string(e.code());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    double read = 0, readOneQueue = 0, write = 0, memcpyBytes = 0;
    double protoSerialise = 0, protoSerialiseArena = 0, protoParse = 0, protoParseArena = 0;
    uint64_t readBytes = 0, writeBytes = 0, protoWriteBytes = 0, protoReadBytes = 0;
};

// The stream's room written once and forgotten, so that its pages are had before the clock
// starts, as protobuf's buffer has its own: neither side is timed for the kernel's first touch of
// fresh memory.
void touch(QvMemoryStreamBuf& out, uint64_t bytes) {
    const std::vector<uint8_t> zeros(bytes);
    out.putBytes(zeros.data(), zeros.size());
    out.clear();
}

// One run over n objects: the stream of all objects, the ids patched in per object.
class Run {
public:
    Run(const Codec& codec, const std::vector<MixClass>& mix, uint64_t n, uint64_t distinctIds)
        : m_codec(codec), m_mix(mix), m_n(n) {
        std::vector<uint8_t> all;
        for (uint64_t i = 0; i < n; ++i) {
            const MixClass& c = mix[i % mix.size()];
            const size_t at = all.size();
            all.insert(all.end(), c.bytes.begin(), c.bytes.end());
            uint64_t j = 0;
            for (const Token& t : c.tokens) {
                if (!t.isId) continue;
                for (uint32_t e = 0; e < t.count; ++e, ++j) {
                    const uint64_t id = (i + j * 7919) % distinctIds + 1;
                    std::memcpy(all.data() + at + t.offset + 8 * e, &id, 8);
                }
            }
            m_writtenBytes += c.writtenBytes;
        }
        m_stream = std::move(all);
#ifdef CODEC_BENCH_PROTOBUF
        // The read side's messages, serialised once: what protobuf parses.
        std::vector<std::unique_ptr<pb::Message>> messages;
        messages.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            const MixClass& c = mix[i % mix.size()];
            messages.push_back(makeMessage(*c.readMessage, c.tokens, m_stream.data() + offsetOf(i)));
        }
        const std::vector<const pb::Message*> views = view(messages);
        m_protoRead.resize(serialisedSize(views));
        serialise(views, reinterpret_cast<uint8_t*>(m_protoRead.data()), m_protoRead.size());
#endif
    }

    // Reads every object (queue per object, or one for all), keeping the objects. Kept out of line,
    // as write() is, so that a profiler can be told to count the timed passes alone.
    [[gnu::noinline]] double read(bool oneQueue, std::vector<QvLmVariant>& objects) {
        objects.clear();
        objects.reserve(m_n);
        QvMemoryStreamBuf in(m_stream);
        QvBmDynamicQueue whole;
        auto ctx = m_codec.readContext(&whole);
        const auto t0 = Clock::now();
        if (oneQueue) {
            for (uint64_t i = 0; i < m_n; ++i)
                objects.push_back(m_codec.readers->readObject(m_mix[i % m_mix.size()].readIndex, ctx, &in));
        } else {
            for (uint64_t i = 0; i < m_n; ++i) {
                QvBmDynamicQueue queue;
                ctx.queue = &queue;
                objects.push_back(m_codec.readers->readObject(m_mix[i % m_mix.size()].readIndex, ctx, &in));
            }
        }
        const auto t1 = Clock::now();
        if (in.tell() != in.length()) throw std::runtime_error("the stream was not read to its end");
        return seconds(t0, t1);
    }

    // Writes the objects into one memory stream that has its room; returns the time and the
    // byte count.
    [[gnu::noinline]] double write(const std::vector<QvLmVariant>& objects, uint64_t& bytes) {
        QvMemoryStreamBuf out;
        out.reserve(m_writtenBytes);
        touch(out, m_writtenBytes);
        auto ctx = m_codec.writeContext();
        const auto t0 = Clock::now();
        for (uint64_t i = 0; i < m_n; ++i) {
            QvBmOutQueue queue;
            ctx.outQueue = &queue;
            m_codec.writers->writeObject(m_mix[i % m_mix.size()].writeIndex, ctx, objects[i], &out);
        }
        const auto t1 = Clock::now();
        bytes = out.length();
        if (bytes != m_writtenBytes)
            throw std::runtime_error("the writers wrote other than the room reserved for them");
        m_written = out.bytes();
        return seconds(t0, t1);
    }

    // memcpy of the written byte count, in bytes per second.
    double memcpyRate() const {
        std::vector<uint8_t> to(m_written.size());
        int rounds = 0;
        const auto t0 = Clock::now();
        auto t1 = t0;
        do {
            std::memcpy(to.data(), m_written.data(), m_written.size());
            asm volatile("" ::"r"(to.data()) : "memory");
            ++rounds;
            t1 = Clock::now();
        } while (seconds(t0, t1) < 0.05);
        return double(m_written.size()) * rounds / seconds(t0, t1);
    }

    uint64_t readBytes() const { return m_stream.size(); }

#ifdef CODEC_BENCH_PROTOBUF
    // The messages of the values the writers wrote, captured once, on the heap and copied onto an
    // arena.
    void captureWritten(const std::vector<QvLmVariant>& objects) {
        m_writeMessages.clear();
        m_writeMessages.reserve(m_n);
        CaptureStream capture;
        auto ctx = m_codec.writeContext();
        for (uint64_t i = 0; i < m_n; ++i) {
            const MixClass& c = m_mix[i % m_mix.size()];
            QvBmOutQueue queue;
            ctx.outQueue = &queue;
            capture.clear();
            m_codec.writers->writeObject(c.writeIndex, ctx, objects[i], &capture);
            m_writeMessages.push_back(makeMessage(*c.writeMessage, capture.tokens(), capture.bytes().data()));
        }
        m_heapWrite = view(m_writeMessages);
        m_arenaWrite.clear();
        m_arena = std::make_unique<pb::Arena>();
        for (const pb::Message* m : m_heapWrite) {
            pb::Message* copy = m->New(m_arena.get());
            copy->CopyFrom(*m);
            m_arenaWrite.push_back(copy);
        }
        m_protoWriteBytes = serialisedSize(m_heapWrite);
    }
    // Into a new buffer, as the codec writes into a new stream that has its room.
    double serialiseMessages(bool onArena) const {
        const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(m_protoWriteBytes);
        std::memset(buffer.get(), 0, m_protoWriteBytes);  // its pages had before the clock starts, as the stream's
        return serialise(onArena ? m_arenaWrite : m_heapWrite, buffer.get(), m_protoWriteBytes);
    }

    // Each message of the read side's buffer parsed into a new message of its class, on the arena
    // or, without one, on the heap (the caller deletes those).
    double parseMessages(pb::Arena* arena, std::vector<pb::Message*>& parsed) const {
        parsed.clear();
        parsed.reserve(m_n);
        const auto* p = reinterpret_cast<const uint8_t*>(m_protoRead.data());
        const auto* end = p + m_protoRead.size();
        const auto t0 = Clock::now();
        for (uint64_t i = 0; p < end; ++i) {
            uint64_t size = 0;
            for (int shift = 0;; shift += 7) {
                const uint8_t b = *p++;
                size |= uint64_t(b & 0x7F) << shift;
                if (!(b & 0x80)) break;
            }
            pb::Message* m = m_mix[i % m_mix.size()].readMessage->New(arena);
            parsed.push_back(m);
            if (!m->ParseFromArray(p, int(size))) throw std::runtime_error("protobuf did not parse its own bytes");
            p += size;
        }
        const auto t1 = Clock::now();
        if (parsed.size() != m_n) throw std::runtime_error("protobuf parsed another number of messages");
        return seconds(t0, t1);
    }
    uint64_t protoWriteBytes() const { return m_protoWriteBytes; }
    uint64_t protoReadBytes() const { return m_protoRead.size(); }
#endif

private:
    uint64_t offsetOf(uint64_t i) const {
        // Objects lie one after the other; the offsets are those of the whole rounds of the mix and
        // the classes before i's in its round.
        uint64_t round = 0;
        for (const MixClass& c : m_mix) round += c.bytes.size();
        uint64_t at = (i / m_mix.size()) * round;
        for (size_t k = 0; k < i % m_mix.size(); ++k) at += m_mix[k].bytes.size();
        return at;
    }

    const Codec& m_codec;
    const std::vector<MixClass>& m_mix;
    uint64_t m_n;
    std::vector<uint8_t> m_stream;
    uint64_t m_writtenBytes = 0;
    std::vector<uint8_t> m_written;
#ifdef CODEC_BENCH_PROTOBUF
    std::string m_protoRead;
    uint64_t m_protoWriteBytes = 0;
    std::vector<std::unique_ptr<pb::Message>> m_writeMessages;
    std::unique_ptr<pb::Arena> m_arena;
    std::vector<const pb::Message*> m_heapWrite, m_arenaWrite;
#endif
};

Figures measure(const Codec& codec, const std::vector<MixClass>& mix, uint64_t n, uint64_t distinctIds, int repeat,
                bool oneQueue) {
    Run run(codec, mix, n, distinctIds);
    std::vector<double> read, readOne, write, copy, ser, serArena, par, parArena;
    Figures f;
    f.readBytes = run.readBytes();
    std::vector<QvLmVariant> objects;
    for (int r = 0; r < repeat; ++r) {
        if (oneQueue) readOne.push_back(run.read(true, objects));
        objects.clear();
        read.push_back(run.read(false, objects));
        write.push_back(run.write(objects, f.writeBytes));
        copy.push_back(run.memcpyRate());
#ifdef CODEC_BENCH_PROTOBUF
        if (r == 0) run.captureWritten(objects);
        ser.push_back(run.serialiseMessages(false));
        serArena.push_back(run.serialiseMessages(true));
        // The arena first: a parse after the heap's messages were freed would pay for the
        // allocator's sorting of their memory when the arena asks for its blocks.
        std::vector<pb::Message*> parsed;
        {
            pb::Arena arena;
            parArena.push_back(run.parseMessages(&arena, parsed));
        }
        par.push_back(run.parseMessages(nullptr, parsed));
        for (pb::Message* m : parsed) delete m;
        f.protoWriteBytes = run.protoWriteBytes();
        f.protoReadBytes = run.protoReadBytes();
#endif
        objects.clear();
    }
    f.read = median(read);
    f.readOneQueue = median(readOne);
    f.write = median(write);
    f.memcpyBytes = median(copy);
    f.protoSerialise = median(ser);
    f.protoSerialiseArena = median(serArena);
    f.protoParse = median(par);
    f.protoParseArena = median(parArena);
    return f;
}

// One row a figure: its objects and bytes per second and its time per object; the codec's rows
// also give its speed against protobuf's on the heap and on an arena.
void print(uint64_t n, uint64_t distinctIds, const Figures& f) {
    const double nn = double(n);
    const bool proto = f.protoSerialise > 0;
    std::printf("N=%-8llu ids 1..%-8llu\n", (unsigned long long)n, (unsigned long long)distinctIds);
    std::printf("  %-26s %8s %9s %7s%s\n", "", "M obj/s", "MB/s", "ns/obj", proto ? "   x protobuf  x arena" : "");
    auto row = [&](const char* what, double time, uint64_t bytes, double plain, double arena) {
        std::printf("  %-26s %8.3f %9.1f %7.0f", what, nn / time / 1e6, bytes / time / 1e6, time / nn * 1e9);
        if (plain > 0) std::printf("   x%-10.2f  x%.2f", plain / time, arena / time);
        std::printf("\n");
    };
    row("write", f.write, f.writeBytes, f.protoSerialise, f.protoSerialiseArena);
    row("read", f.read, f.readBytes, f.protoParse, f.protoParseArena);
    if (f.readOneQueue > 0) row("read, one queue", f.readOneQueue, f.readBytes, f.protoParse, f.protoParseArena);
    else std::printf("  %-26s skipped\n", "read, one queue");
    if (proto) {
        row("protobuf serialise", f.protoSerialise, f.protoWriteBytes, 0, 0);
        row("protobuf serialise, arena", f.protoSerialiseArena, f.protoWriteBytes, 0, 0);
        row("protobuf parse", f.protoParse, f.protoReadBytes, 0, 0);
        row("protobuf parse, arena", f.protoParseArena, f.protoReadBytes, 0, 0);
    }
    std::printf("  %-26s %8s %9.1f %7s   x%.0f the write, x%.0f the read\n", "memcpy", "", f.memcpyBytes / 1e6, "",
                f.memcpyBytes / (f.writeBytes / f.write), f.memcpyBytes / (f.readBytes / f.read));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    std::string ids = "both";
    bool survey = false;
    uint64_t oneQueueMax = UINT64_MAX;
    std::vector<uint64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--ids" && i + 1 < argc) ids = argv[++i];
        else if (a == "--survey") survey = true;
        else if (a == "--one-queue-max" && i + 1 < argc) oneQueueMax = std::strtoull(argv[++i], nullptr, 10);
        else {
            char* end = nullptr;
            const uint64_t n = std::strtoull(a.c_str(), &end, 10);
            if (a.empty() || *end != '\0' || n == 0 || a[0] == '-') {
                std::fprintf(
                    stderr,
                    "codec_bench: not an object count: %s\n"
                    "usage: codec_bench [--repeat R] [--ids few|many|both] [--one-queue-max N] [--survey] [N...]\n",
                    a.c_str());
                return 2;
            }
            sizes.push_back(n);
        }
    }
    if (ids != "few" && ids != "many" && ids != "both") {
        std::fprintf(stderr, "codec_bench: --ids takes few, many or both, not %s\n", ids.c_str());
        return 2;
    }
    if (sizes.empty()) sizes = {10000, 100000, 1000000};

    Codec codec;
    if (survey) {
        std::printf("%zu readers, %zu writers by class name; containers hold %zu readers, %zu writers\n",
                    codec.readIndexOf.size(), codec.writeIndexOf.size(), codec.readers->readersCount(),
                    codec.writers->writersCount());
        for (const auto& [name, index] : codec.readIndexOf) {
            MixClass c;
            const std::string why = codec.tryClass(name, c);
            if (why.empty())
                std::printf("%-50s read %4u write %4u  %5zu bytes %4zu values\n", name.c_str(), c.readIndex,
                            c.writeIndex, c.bytes.size(), c.tokens.size());
            else std::printf("%-50s -- %s\n", name.c_str(), why.c_str());
        }
        return 0;
    }

    std::vector<MixClass> mix;
    for (const char* name : kMix) {
        MixClass c;
        const std::string why = codec.tryClass(name, c);
        if (!why.empty()) {
            std::printf("left out of the mix: %s (%s)\n", name, why.c_str());
            continue;
        }
#ifdef CODEC_BENCH_PROTOBUF
        c.readMessage = prototypeOf(c.name, "2022");
        c.writeMessage = prototypeOf(c.name, "2023");
        if (!c.readMessage || !c.writeMessage) {
            std::fprintf(stderr, "codec_bench: no protobuf message for %s in codec_values.proto\n", name);
            return 1;
        }
#endif
        mix.push_back(std::move(c));
    }
    if (mix.empty()) {
        std::fprintf(stderr, "codec_bench: no class of the mix reads and writes\n");
        return 1;
    }
    uint64_t round = 0;
    std::printf("mix of %zu classes:", mix.size());
    for (const MixClass& c : mix) {
        std::printf(" %s(%zu)", c.name.c_str(), c.bytes.size());
        round += c.bytes.size();
    }
    std::printf("\n%.1f bytes per object read; medians of %d runs%s\n", double(round) / mix.size(), repeat,
#ifdef CODEC_BENCH_PROTOBUF
                "; x: the codec's speed over protobuf's, on the heap and on an arena"
#else
                "; built without protobuf"
#endif
    );
    try {
        for (uint64_t n : sizes) {
            const bool oneQueue = n <= oneQueueMax;
            const uint64_t few = std::min<uint64_t>(1000, n);
            if (ids == "few" || ids == "both") print(n, few, measure(codec, mix, n, few, repeat, oneQueue));
            if (ids == "many" || ids == "both") print(n, n, measure(codec, mix, n, n, repeat, oneQueue));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "codec_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
