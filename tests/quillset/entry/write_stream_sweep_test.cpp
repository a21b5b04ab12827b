// Every registered index, handed the value its generated filler makes (every field of the object
// set to a value other than its default) and written through the container's registered entry
// function. The generated stream table gives per index the values the write must put on the
// stream, in order: the stream is read back value by value with the platform's primitive readers
// and each value compared, then it must be used up. The listeners hear of each object written and
// the queue gives the handles the stream carries. A row that cannot take part raises the error
// its table entry names. Every reference taken is given back.
#include "class_writer.h"
#include "quillset_module.h"
#include "quillset_write2023_sweep.h"

#include <strake/blob.h>
#include <strake/formats.h>
#include <strake/primitives.h>
#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>
#include <testkit/table_rows.h>

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using QvBm::Format::ClassesContainer;
using QvBm::Format::version2023::Writers::QvError_NoWriteBody;
using QvBm::Format::version2023::Writers::Internals::HostAppServices;

namespace {

struct Row {
    uint32_t index = 0;
    std::string outcome, blocker;
    std::vector<std::string> values;  // kind:value
    int objects = 0, handles = 0;
};

std::vector<Row> loadRows() {
    std::vector<Row> rows;
    for (const auto& cols : testkit::tableRows(QS_STREAMS_TABLE, 6)) {
        Row r;
        r.index = static_cast<uint32_t>(std::stoul(cols[0]));
        r.outcome = cols[1];
        r.blocker = cols[2];
        r.values = testkit::fieldWords(cols[3]);
        r.objects = std::stoi(cols[4]);
        r.handles = std::stoi(cols[5]);
        rows.push_back(std::move(r));
    }
    return rows;
}

template <class T>
std::string shown(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The next value of the stream read by the platform's primitive reader of that kind, shown as
// the table shows it.
std::string readValue(const std::string& kind, QvStreamBuf* s) {
    if (kind == "int8") return shown(int(QvInt8Reader().read(s)));
    if (kind == "uint8") return shown(unsigned(QvUInt8Reader().read(s)));
    if (kind == "int16") return shown(QvInt16Reader().read(s));
    if (kind == "uint16") return shown(QvUInt16Reader().read(s));
    if (kind == "int32") return shown(QvInt32Reader().read(s));
    if (kind == "uint32") return shown(QvUInt32Reader().read(s));
    if (kind == "int64") return shown(QvInt64Reader().read(s));
    if (kind == "uint64") return shown(QvUInt64Reader().read(s));
    if (kind == "bool") return boolReader().read(s) ? "1" : "0";
    if (kind == "float") return shown(floatReader().read(s));
    if (kind == "double") return shown(doubleReader().read(s));
    if (kind == "string") return QvStringReader().read(s).toUtf8();
    throw std::runtime_error("no reader for the kind " + kind);
}

int queuedHandles(const testkit::RecordingOutQueue& queue) {
    int n = 0;
    for (const auto& c : queue.calls()) n += c.op == "static" ? 0 : 1;
    return n;
}

std::map<uint32_t, QvLmVariant (*)()> valueMakers() {
    std::map<uint32_t, QvLmVariant (*)()> m;
    size_t n = 0;
    const auto* rows = QvBm::Format::version2023::Writers::sweepValues(n);
    for (size_t i = 0; i < n; ++i) m[rows[i].index] = rows[i].value;
    return m;
}

TEST(WriteStreamSweep, EveryRegisteredIndexWritesWhatItsRecordsSay) {
    const std::vector<Row> rows = loadRows();
    ASSERT_EQ(rows.size(), 4417u);
    const auto makers = valueMakers();
    QvSmartPtr<ClassesContainer> container = HostAppServices::container();
    size_t compared = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("index " + std::to_string(row.index) + " (" + row.outcome + " " + row.blocker + ")");
        ASSERT_NE(container->writersFactory(row.index), nullptr);
        if (row.outcome == "pending") {
            ADD_FAILURE() << "the generator plans no value for the row: " << row.blocker;
            continue;
        }
        auto maker = makers.find(row.index);
        if (maker == makers.end()) {
            ADD_FAILURE() << "no value for the row";
            continue;
        }
        testkit::RefAudit audit;
        {
            // The queue keeps what it is handed: it goes before the audit.
            auto queue = std::make_unique<testkit::RecordingOutQueue>();
            auto listener = testkit::RecordingWritingListener::create("L");
            QvBmGenericObjectWriterContext ctx;
            ctx.outQueue = queue.get();
            ctx.classesContainer = container.get();
            ctx.listeners.append(QvSmartPtr<WritingListener>(listener));
            testkit::RecordingStream stream;
            int32_t code = 0;
            std::string error;
            bool notBuilt = false;
            try {
                const QvLmVariant value = maker->second();
                container->writeObject(row.index, ctx, value, &stream);
            } catch (const QvError_NoWriteBody& e) {
                code = e.code();
                error = e.what();
                notBuilt = true;
            } catch (const QvError& e) {
                code = e.code();
                error = e.what();
            }
            if (row.outcome == "notbuilt") {
                EXPECT_TRUE(notBuilt) << code << " " << error;
                EXPECT_NE(error.find("class " + row.blocker + " "), std::string::npos) << error;
            } else if (row.outcome == "cycle") {
                // The filler leaves the member that would hold its own class again null.
                EXPECT_EQ(code, eInvalidInput) << error;
            } else if (row.outcome == "nobyteform") {
                // A value holding a string, variant or container has no blob form here: its conversion
                // refuses it before anything is written.
                EXPECT_EQ(code, eInvalidInput) << error;
                EXPECT_TRUE(stream.bytes().empty());
            } else if (code != 0) {
                ADD_FAILURE() << "the write failed: " << code << " " << error << "\n  wrote: " << stream.trace();
            } else {
                stream.rewind();
                for (size_t i = 0; i < row.values.size(); ++i) {
                    const std::string& v = row.values[i];
                    const size_t colon = v.find(':');
                    const std::string kind = v.substr(0, colon), want = v.substr(colon + 1);
                    std::string got;
                    try {
                        // An id kept as the bytes of its stub pointer: the address of the stub of that handle.
                        if (kind == "stub") {
                            const uint64_t address = QvUInt64Reader().read(&stream);
                            const auto* stub = QvDbStub::forHandle(QvDbHandle(std::stoull(want)));
                            got = address == reinterpret_cast<uintptr_t>(stub) ? want : "another address";
                        } else {
                            got = readValue(kind, &stream);
                        }
                    } catch (const QvError& e) {
                        got = "error " + std::to_string(e.code());
                    }
                    ++compared;
                    if (got != want) {
                        ADD_FAILURE() << "value " << i << " of " << row.values.size() << ": " << kind << " " << got
                                      << ", expected " << want << "\n  wrote: " << stream.trace();
                        break;
                    }
                }
                EXPECT_EQ(stream.bytesLeft(), 0u) << "\n  wrote: " << stream.trace();
                EXPECT_EQ(int(listener->objects().size()), row.objects);
                EXPECT_EQ(queuedHandles(*queue), row.handles);
            }
            ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
        }
        EXPECT_EQ(audit.leakedObjects(), 0);
    }
    RecordProperty("values compared", std::to_string(compared));
}

// Every blob rule of the entry tables copies its N bytes out of the blob: the value's own blob cut
// to N bytes is written, the same cut to N - 1 is refused with QvError 295 before anything is
// written. Each blob entry is tried, so each byte count the tables give is.
TEST(WriteStreamSweep, ABlobOneByteShortOfItsByteCountIsRefused) {
    namespace fs = std::filesystem;
    const fs::path tables = fs::path(QS_SCHEMA_DIR) / "write2023";
    std::map<std::string, uint32_t> converterBytes;  // value type -> bytes copied
    for (const auto& cols : testkit::tableRows((tables / "converters" / "blobs.tab").string().c_str(), 3))
        converterBytes[cols[0]] = static_cast<uint32_t>(std::stoul(cols[1]));
    std::map<uint32_t, uint32_t> blobBytes;  // index -> bytes copied
    for (const auto& file : fs::directory_iterator(tables / "entries"))
        for (const auto& cols : testkit::tableRows(file.path().string().c_str())) {
            const uint32_t index = static_cast<uint32_t>(std::stoul(cols.at(0)));
            if (cols.at(1) == "blob-converter") blobBytes[index] = converterBytes.at(cols.at(2));
            if (cols.at(1) == "blob-inline") blobBytes[index] = static_cast<uint32_t>(std::stoul(cols.at(3).substr(5)));
        }
    ASSERT_FALSE(blobBytes.empty());
    std::map<uint32_t, std::string> outcomes;
    for (const Row& row : loadRows()) outcomes[row.index] = row.outcome;
    const auto makers = valueMakers();
    QvSmartPtr<ClassesContainer> container = HostAppServices::container();
    for (const auto& [index, bytes] : blobBytes) {
        SCOPED_TRACE("index " + std::to_string(index) + ", " + std::to_string(bytes) + " bytes");
        // A value with no byte form is refused whatever its blob holds.
        if (outcomes.at(index) == "nobyteform") continue;
        const QvLmVariant value = makers.at(index)();
        const QvSmartPtr<QvBmBlobObject> made = qvQueryX<QvBmBlobObject>(value.getRxObjectPtr());
        ASSERT_TRUE(made);
        const QvBmBlobObjectImpl* impl = made->blobImpl();
        ASSERT_GE(impl->size(), bytes);
        for (const uint32_t size : {bytes, bytes - 1}) {
            QvSmartPtr<QvBmBlobObject> cut = qvQueryX<QvBmBlobObject>(QvBmBlobObject::desc()->createInstance());
            cut->blobImpl()->setData(impl->isA(), impl->data(), size);
            testkit::RecordingOutQueue queue;
            QvBmGenericObjectWriterContext ctx;
            ctx.outQueue = &queue;
            ctx.classesContainer = container.get();
            testkit::RecordingStream stream;
            int32_t code = 0;
            try {
                container->writeObject(index, ctx, QvLmVariant(QvVariant(QvRxObjectPtr(cut))), &stream);
            } catch (const QvError& e) {
                code = e.code();
            }
            if (size == bytes) {
                EXPECT_EQ(code, 0);
            } else {
                EXPECT_EQ(code, eInvalidInput);
                EXPECT_TRUE(stream.bytes().empty());
            }
        }
    }
}

}  // namespace
