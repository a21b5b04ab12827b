// Every registered index, called through the container on a stream of zero bytes (which every
// reader accepts: zero counts, null handles, empty strings, absent objects): the read succeeds and
// its result has the kind its row names; no reference is left behind and the caller's context
// keeps its counts. Every class has a read body (the build refuses one without), so an index that
// cannot read is a fault.
#include <gleaner/reader.h>
#include <gleaner/registration.h>
#include <testkit/recording_fakes.h>
#include <testkit/table_rows.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shape.h"

namespace {

struct Row {
    uint32_t index;
    std::string kind, type, result;
};

std::vector<Row> loadRows() {
    std::vector<Row> rows;
    for (const auto& cols : testkit::tableRows(GLEANER_ENTRIES_TABLE))
        rows.push_back({static_cast<uint32_t>(std::stoul(cols[0])), cols[1], cols[2], cols[5]});
    return rows;
}

// Splits "A,B" at the commas outside brackets.
std::vector<std::string> parts(const std::string& s) {
    std::vector<std::string> out(1);
    int depth = 0;
    for (char c : s) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Whether the variant has the form of the rule; `why` says where it differs.
bool matches(const std::string& rule, const QvLmVariant& v, const std::string& cls, std::string& why) {
    auto fail = [&](const std::string& m) {
        why = rule + ": " + m + " in " + gleaner_test::shape(v);
        return false;
    };
    if (rule == "obj") {
        if (v.type() != QvVariant::kRxObject) return fail("not an object");
        QvRxObject* o = v.getRxObjectPtr().get();
        if (o && !cls.empty() && o->isA()->name().toUtf8() != cls) return fail("object of another class");
        return true;
    }
    if (rule == "weak") return v.type() == QvVariant::kWeakRxObject || fail("not weak");
    if (rule == "handle") return v.type() == QvVariant::kUInt64 || fail("not a 64-bit handle");
    if (rule == "id") return v.type() == QvVariant::kDbStub || fail("not an id");
    if (rule == "int32") return v.type() == QvVariant::kInt32 || fail("not an int32");
    if (rule == "double") return v.type() == QvVariant::kDouble || fail("not a double");
    if (rule == "string" || rule == "asString") return v.type() == QvVariant::kString || fail("not a string");
    if (rule == "guid") return v.type() == QvVariant::kGUID || fail("not a GUID");
    if (rule == "var") return true;
    if (rule.rfind("blob:", 0) == 0) {
        QvBmBlobObjectImpl* blob = gleaner_test::blobOf(v);
        const uint32_t n = static_cast<uint32_t>(std::stoul(rule.substr(rule.rfind(':') + 1)));
        return (blob && blob->size() == n) || fail("not a blob of that size");
    }
    if (rule.front() == '[') {
        auto p = parts(rule.substr(1, rule.size() - 2));
        const auto& items = v.getVariantArray();
        if (v.type() != QvVariant::kVariantArray || items.length() != static_cast<int32_t>(p.size()))
            return fail("not an untyped array of that length");
        for (size_t i = 0; i < p.size(); ++i)
            if (!matches(p[i], items[static_cast<int32_t>(i)], "", why)) return false;
        return true;
    }
    const int32_t code = std::stoi(rule.substr(1, 3));
    if (v.type() != code) return fail("not typed " + std::to_string(code));
    const std::string element = rule.substr(5, rule.size() - 6);
    const auto& items = v.getVariantArray();
    for (int32_t i = 0; i < items.length(); ++i)
        if (!matches(element, items[i], "", why)) return false;
    return true;
}

TEST(Sweep, EveryRegisteredIndexReadsItsFormFromZeroBytes) {
    const std::vector<Row> rows = loadRows();
    ASSERT_EQ(rows.size(), 2096u);
    auto container = QvBm::Format::ClassesContainer::createObject();
    QvBm::Format::version2022::Readers::Internals::registerReaders(container.get());
    QvBmExDynamicTypeReadingContext context;
    context.listeners.append(testkit::RecordingReadingListener::create("l"));
    const int32_t listenerRefs = context.listeners[0]->numRefs();
    for (const Row& row : rows) {
        SCOPED_TRACE("index " + std::to_string(row.index) + " " + row.type);
        ASSERT_NE(container->readersFactory(row.index), nullptr);
        // Zeros enough for the longest class read with every count zero (four owned rebar layers and
        // their owner take 274 bytes).
        QvMemoryStreamBuf stream(std::vector<uint8_t>(1024, 0));
        testkit::RefAudit audit;
        // A queue and a storage container of their own per index: what a read hands to the queue
        // (the objects of queued pairs) or keeps in an unused storage is released with them, before
        // the audit counts.
        auto queue = std::make_unique<QvBmDynamicQueue>();
        context.queue = queue.get();
        context.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
        try {
            const QvLmVariant v = container->readObject(row.index, context, &stream);
            std::string why;
            EXPECT_TRUE(matches(row.result, v, row.kind == "obj" ? row.type : "", why)) << why;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot read: " << e.what();
        }
        queue.reset();
        context.queue = nullptr;
        EXPECT_EQ(context.storagesContainer.use_count(), 1) << "a reader kept the storage container";
        context.storagesContainer.reset();
        EXPECT_TRUE(audit.balanced()) << audit.leakedObjects() << " objects, " << audit.leakedBlocks() << " blocks";
        EXPECT_EQ(context.listeners[0]->numRefs(), listenerRefs);
    }
    QvBm::Format::version2022::Readers::Internals::unregisterReaders(container.get());
}

}  // namespace
