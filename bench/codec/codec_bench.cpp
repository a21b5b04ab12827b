// Objects per second and bytes per second of the codec: N objects of a mixed set of classes read
// through the registered 2022 reader entry functions from one stream (with a dynamic queue per
// object, and with one queue for the whole stream as a loader keeps it), and the same objects
// written through the registered 2023 writer entry functions into one memory stream that has
// its room before the write; beside them protobuf serialising and parsing (into new messages)
// the same values, and memcpy of the same byte count. Each figure is the median of the runs.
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
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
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

// The classes of the mix (from those --survey lists): element classes with their element base
// part and queued properties, owned sub-objects, id arrays and maps, points, strings, a raster
// image's bytes and plain scalars.
const char* const kMix[] = {
    "QvBmDirectShape", "QvBmStairsType", "QvBmZoneElement", "QvBmPattern", "QvBmAssemblyInstance",
    "QvBmSunAndShadowSettings", "QvBmViewport", "QvBmElectricalCircuit", "QvBmFabricationPart",
    "QvBmMultiplePoints", "QvBmARasterImage", "QvBmTextNoteData", "QvBmPartitionTable",
};

// A value that a reader asked for, and where it lies in the stream.
struct Token {
  QvStreamKind kind;
  uint32_t count;
  bool isString;
  bool isId;
  uint64_t offset;  // of the first element
  std::u16string text;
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
    m_tokens.push_back(Token{QvStreamKind::kInt32, 1, true, false, m_out.length(), u"Level 2"});
    m_out.writeString(tag, s);
    return s;
  }

  const std::vector<uint8_t>& bytes() const { return m_out.bytes(); }
  const std::vector<Token>& tokens() const { return m_tokens; }

 private:
  void budget() {
    // A class whose made-up counts nest without end is no class for the mix.
    if (++m_reads > 4000) throw std::runtime_error("nests too deep");
  }
  void fill(QvStreamKind kind, uint8_t* p) const {
    switch (kind) {
      case QvStreamKind::kInt8: case QvStreamKind::kUInt8: case QvStreamKind::kBool: *p = 1; break;
      case QvStreamKind::kInt16: case QvStreamKind::kUInt16: { int16_t v = 1; std::memcpy(p, &v, 2); break; }
      case QvStreamKind::kInt32: case QvStreamKind::kUInt32: { int32_t v = 2; std::memcpy(p, &v, 4); break; }
      case QvStreamKind::kInt64: case QvStreamKind::kUInt64: { int64_t v = 3; std::memcpy(p, &v, 8); break; }
      case QvStreamKind::kFloat: { float v = 1.5f; std::memcpy(p, &v, 4); break; }
      case QvStreamKind::kDouble: { double v = 2.25; std::memcpy(p, &v, 8); break; }
    }
  }
  QvMemoryStreamBuf m_out;
  std::vector<Token> m_tokens;
  int m_reads = 0;
  uint64_t m_ids = 0;
};

#ifdef CODEC_BENCH_PROTOBUF
using Message = codec_bench::Values;

// The values of a stream into a message, elements by kind.
void addValue(Message& m, QvStreamKind kind, const void* elements, uint32_t count, bool isId) {
  const auto* p = static_cast<const uint8_t*>(elements);
  for (uint32_t i = 0; i < count; ++i, p += qvStreamKindWidth(kind)) {
    switch (kind) {
      case QvStreamKind::kInt8: m.add_integers(*reinterpret_cast<const int8_t*>(p)); break;
      case QvStreamKind::kUInt8: case QvStreamKind::kBool: m.add_integers(*p); break;
      case QvStreamKind::kInt16: { int16_t v; std::memcpy(&v, p, 2); m.add_integers(v); break; }
      case QvStreamKind::kUInt16: { uint16_t v; std::memcpy(&v, p, 2); m.add_integers(v); break; }
      case QvStreamKind::kInt32: { int32_t v; std::memcpy(&v, p, 4); m.add_integers(v); break; }
      case QvStreamKind::kUInt32: { uint32_t v; std::memcpy(&v, p, 4); m.add_integers(v); break; }
      case QvStreamKind::kInt64: { int64_t v; std::memcpy(&v, p, 8); m.add_integers(v); break; }
      case QvStreamKind::kUInt64: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        if (isId) m.add_ids(v); else m.add_integers(int64_t(v));
        break;
      }
      case QvStreamKind::kFloat: { float v; std::memcpy(&v, p, 4); m.add_floats(v); break; }
      case QvStreamKind::kDouble: { double v; std::memcpy(&v, p, 8); m.add_doubles(v); break; }
    }
  }
}

// Passes every value on to a memory stream and keeps it in a message.
class CaptureStream : public QvStreamBuf {
 public:
  explicit CaptureStream(Message& m) : m_message(m) {}
  void putBytes(const void* bytes, uint64_t count) override { m_out.putBytes(bytes, count); }
  void getBytes(void*, uint64_t) override { throw std::logic_error("a writing stream"); }
  uint64_t tell() const override { return m_out.tell(); }
  void seek(uint64_t p) override { m_out.seek(p); }
  uint64_t length() const override { return m_out.length(); }
  void writeValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) override {
    addValue(m_message, kind, elements, count, kind == QvStreamKind::kUInt64);
    QvStreamBuf::writeValue(tag, kind, elements, count);
  }
  void writeString(const char* tag, const QvString& value) override {
    m_message.add_strings(value.toUtf8());
    QvStreamBuf::writeString(tag, value);
  }

 private:
  Message& m_message;
  QvMemoryStreamBuf m_out;
};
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

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
  double read = 0, readOneQueue = 0, write = 0, memcpyBytes = 0;
  double protoSerialise = 0, protoParse = 0;
  uint64_t readBytes = 0, writeBytes = 0, protoWriteBytes = 0, protoReadBytes = 0;
};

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
    m_readMessages.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
      const MixClass& c = mix[i % mix.size()];
      Message& m = m_readMessages[i];
      for (const Token& t : c.tokens) {
        if (t.isString) {
          m.add_strings(QvString(t.text).toUtf8());
          continue;
        }
        addValue(m, t.kind, m_stream.data() + offsetOf(i) + t.offset, t.count, t.isId);
      }
    }
#endif
  }

  // Reads every object (queue per object, or one for all), keeping the objects.
  double read(bool oneQueue, std::vector<QvLmVariant>& objects) {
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
  double write(const std::vector<QvLmVariant>& objects, uint64_t& bytes) {
    QvMemoryStreamBuf out;
    out.reserve(m_writtenBytes);
    auto ctx = m_codec.writeContext();
    const auto t0 = Clock::now();
    for (uint64_t i = 0; i < m_n; ++i) {
      QvBmOutQueue queue;
      ctx.outQueue = &queue;
      m_codec.writers->writeObject(m_mix[i % m_mix.size()].writeIndex, ctx, objects[i], &out);
    }
    const auto t1 = Clock::now();
    bytes = out.length();
    if (bytes != m_writtenBytes) throw std::runtime_error("the writers wrote other than the room reserved for them");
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
  // The messages of the values the writers wrote, captured once.
  void captureWritten(const std::vector<QvLmVariant>& objects) {
    m_writeMessages.clear();
    m_writeMessages.resize(m_n);
    auto ctx = m_codec.writeContext();
    for (uint64_t i = 0; i < m_n; ++i) {
      QvBmOutQueue queue;
      ctx.outQueue = &queue;
      CaptureStream capture(m_writeMessages[i]);
      m_codec.writers->writeObject(m_mix[i % m_mix.size()].writeIndex, ctx, objects[i], &capture);
    }
  }
  // Every message appended to one buffer, each after its length as a varint.
  static double serialise(const std::vector<Message>& messages, std::string& out) {
    out.clear();
    const auto t0 = Clock::now();
    for (const Message& m : messages) {
      uint64_t size = m.ByteSizeLong();
      do {
        out.push_back(char((size & 0x7F) | (size > 0x7F ? 0x80 : 0)));
        size >>= 7;
      } while (size);
      m.AppendToString(&out);
    }
    return seconds(t0, Clock::now());
  }
  // Each message of the buffer parsed into a new message.
  static double parse(const std::string& in, std::vector<std::unique_ptr<Message>>& messages) {
    messages.clear();
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const auto* end = p + in.size();
    const auto t0 = Clock::now();
    while (p < end) {
      uint64_t size = 0;
      for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        size |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
      }
      auto m = std::make_unique<Message>();
      if (!m->ParseFromArray(p, int(size))) throw std::runtime_error("protobuf did not parse its own bytes");
      messages.push_back(std::move(m));
      p += size;
    }
    return seconds(t0, Clock::now());
  }
  const std::vector<Message>& writeMessages() const { return m_writeMessages; }
  const std::vector<Message>& readMessages() const { return m_readMessages; }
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
  std::vector<Message> m_writeMessages;
  std::vector<Message> m_readMessages;
#endif
};

Figures measure(const Codec& codec, const std::vector<MixClass>& mix, uint64_t n, uint64_t distinctIds, int repeat,
                bool oneQueue) {
  Run run(codec, mix, n, distinctIds);
  std::vector<double> read, readOne, write, copy, ser, par;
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
    std::string buffer;
    ser.push_back(Run::serialise(run.writeMessages(), buffer));
    f.protoWriteBytes = buffer.size();
    std::string readBuffer;
    Run::serialise(run.readMessages(), readBuffer);
    f.protoReadBytes = readBuffer.size();
    std::vector<std::unique_ptr<Message>> parsed;
    parsed.reserve(n);
    par.push_back(Run::parse(readBuffer, parsed));
#endif
    objects.clear();
  }
  f.read = median(read);
  f.readOneQueue = median(readOne);
  f.write = median(write);
  f.memcpyBytes = median(copy);
  f.protoSerialise = median(ser);
  f.protoParse = median(par);
  return f;
}

void print(uint64_t n, uint64_t distinctIds, const Figures& f) {
  const double nn = double(n);
  std::printf("N=%-8llu ids 1..%-8llu\n", (unsigned long long)n, (unsigned long long)distinctIds);
  std::printf("  write             %7.3f M obj/s %8.1f MB/s", nn / f.write / 1e6, f.writeBytes / f.write / 1e6);
  if (f.protoSerialise > 0)
    std::printf("   protobuf serialise %7.3f M obj/s %8.1f MB/s   x%.2f", nn / f.protoSerialise / 1e6,
                f.protoWriteBytes / f.protoSerialise / 1e6, f.protoSerialise / f.write);
  std::printf("\n  read              %7.3f M obj/s %8.1f MB/s", nn / f.read / 1e6, f.readBytes / f.read / 1e6);
  if (f.protoParse > 0)
    std::printf("   protobuf parse     %7.3f M obj/s %8.1f MB/s   x%.2f", nn / f.protoParse / 1e6,
                f.protoReadBytes / f.protoParse / 1e6, f.protoParse / f.read);
  if (f.readOneQueue > 0) {
    std::printf("\n  read, one queue   %7.3f M obj/s %8.1f MB/s", nn / f.readOneQueue / 1e6,
                f.readBytes / f.readOneQueue / 1e6);
    if (f.protoParse > 0) std::printf("   x%.2f", f.protoParse / f.readOneQueue);
  } else {
    std::printf("\n  read, one queue   skipped");
  }
  std::printf("\n  memcpy            %8.1f MB/s  (x%.0f the write, x%.0f the read)\n", f.memcpyBytes / 1e6,
              f.memcpyBytes / (f.writeBytes / f.write), f.memcpyBytes / (f.readBytes / f.read));
  std::printf("  ns per object     write %.0f, read %.0f, read with one queue %.0f\n", f.write / nn * 1e9,
              f.read / nn * 1e9, f.readOneQueue / nn * 1e9);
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
    else sizes.push_back(std::strtoull(argv[i], nullptr, 10));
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
        std::printf("%-50s read %4u write %4u  %5zu bytes %4zu values\n", name.c_str(), c.readIndex, c.writeIndex,
                    c.bytes.size(), c.tokens.size());
      else
        std::printf("%-50s -- %s\n", name.c_str(), why.c_str());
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
              ""
#else
              "; built without protobuf"
#endif
  );
  for (uint64_t n : sizes) {
    const bool oneQueue = n <= oneQueueMax;
    const uint64_t few = std::min<uint64_t>(1000, n);
    if (ids == "few" || ids == "both") print(n, few, measure(codec, mix, n, few, repeat, oneQueue));
    if (ids == "many" || ids == "both") print(n, n, measure(codec, mix, n, n, repeat, oneQueue));
  }
  return 0;
}
