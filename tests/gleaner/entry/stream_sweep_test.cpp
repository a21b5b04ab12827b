// Every registered index, called through the container on the stream its records describe: the
// generated stream table gives per index the values to write, in read order, with the
// platform's primitive writers, and what the read gives. The read consumes the stream exactly,
// tells the listeners of every object it makes and of every composed one, hands the queue the
// handles, static integers and data the stream carries, in order, and leaves in each getter of
// the object read the value the stream carried for its setter. Every shorter prefix of the
// stream fails with the stream's error and leaves nothing behind: no queue entry, no object, no
// block. A read that reaches a reader this module does not hold raises the error naming it.
#include <gleaner/reader.h>
#include <gleaner/registration.h>
#include <strake/primitives.h>
#include <strake/stream.h>
#include <testkit/recording_fakes.h>
#include <testkit/table_rows.h>
#include "sweep_probe.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Row {
    uint32_t index = 0;
    std::string outcome, blocker;
    std::vector<std::string> values;  // kind:value
    int created = 0, read = 0;
    std::string queue;
    std::map<std::string, std::string> getters;  // Name -> value, as the class's probe shows it
};

// "Name=value;..." as a map; of a name given twice the later value stays.
std::map<std::string, std::string> gettersOf(const std::string& text) {
    std::map<std::string, std::string> out;
    std::stringstream ss(text);
    for (std::string item; std::getline(ss, item, ';');) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos) out[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return out;
}

std::vector<Row> loadRows() {
    std::vector<Row> rows;
    for (const auto& cols : testkit::tableRows(GLEANER_STREAMS_TABLE, 8)) {
        Row r;
        r.index = static_cast<uint32_t>(std::stoul(cols[0]));
        r.outcome = cols[1];
        r.blocker = cols[2];
        r.values = testkit::fieldWords(cols[3]);
        r.created = std::stoi(cols[4]);
        r.read = std::stoi(cols[5]);
        r.queue = cols[6];
        if (cols[7] != "-") r.getters = gettersOf(cols[7]);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The bytes of the values, each written by the platform's primitive writer of its kind.
std::vector<uint8_t> streamOf(const std::vector<std::string>& values) {
    QvMemoryStreamBuf stream;
    for (const std::string& v : values) {
        const size_t colon = v.find(':');
        const std::string kind = v.substr(0, colon), text = v.substr(colon + 1);
        if (kind == "int8") QvInt8Writer().write(static_cast<int8_t>(std::stoi(text)), &stream);
        else if (kind == "uint8") QvUInt8Writer().write(static_cast<uint8_t>(std::stoi(text)), &stream);
        else if (kind == "int16") QvInt16Writer().write(static_cast<int16_t>(std::stoi(text)), &stream);
        else if (kind == "uint16") QvUInt16Writer().write(static_cast<uint16_t>(std::stoi(text)), &stream);
        else if (kind == "int32") QvInt32Writer().write(std::stoi(text), &stream);
        else if (kind == "uint32") QvUInt32Writer().write(static_cast<uint32_t>(std::stoul(text)), &stream);
        else if (kind == "int64") QvInt64Writer().write(std::stoll(text), &stream);
        else if (kind == "uint64") QvUInt64Writer().write(std::stoull(text), &stream);
        else if (kind == "bool") boolWriter().write(text == "1", &stream);
        else if (kind == "float") floatWriter().write(std::stof(text), &stream);
        else if (kind == "double") doubleWriter().write(std::stod(text), &stream);
        else if (kind == "string") QvStringWriter().write(QvString(std::u16string(text.begin(), text.end())), &stream);
        else throw std::runtime_error("no writer for the value " + v);
    }
    return stream.bytes();
}

std::string queueOf(const QvBmDynamicQueue& queue) {
    std::string out;
    for (const auto& e : queue.entries()) {
        out += out.empty() ? "" : " ";
        switch (e.kind) {
        case QvBmDynamicQueue::EntryKind::kHandle:
            out += "handle:" + std::to_string(e.handle.value);
            break;
        case QvBmDynamicQueue::EntryKind::kStaticInteger:
            out += "static:" + std::to_string(e.integer);
            break;
        case QvBmDynamicQueue::EntryKind::kData:
            out += "data";
            break;
        }
    }
    return out.empty() ? "-" : out;
}

class StreamSweep : public ::testing::Test {
protected:
    void SetUp() override {
        container = QvBm::Format::ClassesContainer::createObject();
        QvBm::Format::version2022::Readers::Internals::registerReaders(container.get());
    }
    void TearDown() override { QvBm::Format::version2022::Readers::Internals::unregisterReaders(container.get()); }

    // One read of the row's index from `bytes` with a queue, unused storages and a listener of its
    // own; `check` sees them after the read, before they go. What the read made is gone when it
    // returns.
    template <class Check>
    void readOnce(const Row& row, const std::vector<uint8_t>& bytes, Check check) {
        testkit::RefAudit audit;
        {
            QvMemoryStreamBuf stream(bytes);
            auto queue = std::make_unique<QvBmDynamicQueue>();
            auto listener = testkit::RecordingReadingListener::create("l");
            QvBmExDynamicTypeReadingContext ctx = context;
            // Unused storages live as long as their container: one per read, gone before the audit.
            ctx.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
            ctx.queue = queue.get();
            ctx.listeners.append(listener);
            std::string error;
            int32_t code = 0;
            {
                QvLmVariant result;
                try {
                    result = container->readObject(row.index, ctx, &stream);
                } catch (const QvError& e) {
                    code = e.code();
                    error = e.what();
                } catch (const std::exception& e) {
                    code = -1;
                    error = e.what();
                }
                check(code, error, stream, *queue, *listener);
                if (code == 0 && !row.getters.empty()) expectGetters(row, result);
            }
            ctx.listeners = QvArray<QvSmartPtr<ReadingListener>>();
        }
        EXPECT_TRUE(audit.balanced()) << audit.leakedObjects() << " objects, " << audit.leakedBlocks()
                                      << " blocks left";
    }

    // Every setter of the object read received the value its stream carries.
    void expectGetters(const Row& row, const QvLmVariant& result) {
        auto probe = probes.find(row.index);
        ASSERT_NE(probe, probes.end()) << "no probe of the class";
        QvRxObject* object = result.type() == QvVariant::kRxObject ? result.getRxObjectPtr().get() : nullptr;
        ASSERT_NE(object, nullptr) << "no object read";
        gleaner::sweep::Shown shown;
        probe->second(object, shown);
        const std::map<std::string, std::string> got = gettersOf(shown.text());
        for (const auto& [name, value] : row.getters) {
            auto g = got.find(name);
            if (g == got.end()) ADD_FAILURE() << "no getter " << name << " in " << shown.text();
            else EXPECT_EQ(g->second, value) << "getter " << name;
        }
    }

    std::map<uint32_t, gleaner::sweep::Probe> probes = [] {
        std::map<uint32_t, gleaner::sweep::Probe> m;
        size_t n = 0;
        const gleaner::sweep::ProbeRow* rows = gleaner::sweep::probeRows(n);
        for (size_t i = 0; i < n; ++i) m[rows[i].index] = rows[i].probe;
        return m;
    }();
    QvSmartPtr<QvBm::Format::ClassesContainer> container;
    QvBmExDynamicTypeReadingContext context;
};

TEST_F(StreamSweep, EveryRegisteredIndexReadsTheStreamItsRecordsDescribe) {
    const std::vector<Row> rows = loadRows();
    ASSERT_EQ(rows.size(), 2096u);
    std::string cannot;
    for (const Row& row : rows) {
        SCOPED_TRACE("index " + std::to_string(row.index) + " (" + row.outcome + " " + row.blocker + ")");
        ASSERT_NE(container->readersFactory(row.index), nullptr);
        std::vector<uint8_t> bytes = streamOf(row.values);
        if (row.outcome != "reads") {
            // The values before the reader it stops at, and zeros enough for every count before it
            // to fit; the read raises the error naming that reader.
            bytes.resize(bytes.size() + 1024);
            readOnce(row, bytes,
                     [&](int32_t code, const std::string& error, QvStreamBuf&, const QvBmDynamicQueue& queue,
                         const testkit::RecordingReadingListener&) {
                         if (row.outcome == "notbuilt") EXPECT_EQ(code, eNotRegistered) << error;
                         else EXPECT_NE(error.find("no reader body"), std::string::npos) << code << " " << error;
                         EXPECT_NE(error.find(row.blocker), std::string::npos) << error;
                         EXPECT_TRUE(queue.entries().empty()) << "a failed read leaves its queue entries";
                     });
            cannot += " " + std::to_string(row.index);
            continue;
        }
        readOnce(row, bytes,
                 [&](int32_t code, const std::string& error, QvStreamBuf& stream, const QvBmDynamicQueue& queue,
                     const testkit::RecordingReadingListener& listener) {
                     ASSERT_EQ(code, 0) << error;
                     EXPECT_EQ(stream.bytesLeft(), 0u) << "of " << bytes.size();
                     EXPECT_EQ(int(listener.created().size()), row.created);
                     EXPECT_EQ(int(listener.read().size()), row.read);
                     EXPECT_EQ(queueOf(queue), row.queue);
                 });
        if (::testing::Test::HasFailure()) continue;
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE("the first " + std::to_string(n) + " of " + std::to_string(bytes.size()) + " bytes");
            readOnce(row, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)),
                     [&](int32_t code, const std::string& error, QvStreamBuf&, const QvBmDynamicQueue& queue,
                         const testkit::RecordingReadingListener&) {
                         // Too few bytes for a value, or a count whose items cannot fit in what is left.
                         EXPECT_TRUE(code == eEndOfFile || code == eOutOfRange) << code << " " << error;
                         EXPECT_TRUE(queue.entries().empty()) << "a failed read leaves its queue entries";
                     });
        }
    }
    RecordProperty("cannot", cannot);
}

}  // namespace
