// The project parameters: one per distinct parameter of the exported elements, and the GUID
// parameter that carries each element's CAD GUID.
#include "ExportStages.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "frontends/RunFrame.h"
#include "kelvane/Error.h"

namespace outfeed {

using frontends::TaskMgrProcess;
using kelvane::StrakeBmProjectDatabase;
using kelvane::StrakeBmTransaction;
using kelvane::link::RevitElement;
namespace math = kelvane::math;

const math::GUID RvtExportFile::ParameterGUIDOfPivraGUID =
    math::GUID::Parse("ab30e356-772b-4614-b206-b608fe0f05ca").Value();

namespace {
constexpr const char* kGuidParameterKey = "PivraGUID";
constexpr int32_t kGuidParameterGroup = -5000100;
}  // namespace

int32_t CreateProjectParameterItemComparer::OrderOf(const CreateProjectParameterItem& item) const {
    for (const auto& key : item.ParameterKeys())
        if (auto it = parameterOrders.find(key); it != parameterOrders.end()) return it->second;
    return 0;
}

int CreateProjectParameterItemComparer::Compare(const CreateProjectParameterItem& x,
                                                const CreateProjectParameterItem& y) const {
    int32_t a = OrderOf(x), b = OrderOf(y);
    return a < b ? -1 : a > b ? 1 : 0;
}

namespace {
// Every lookup of the collection by an index, so that it takes as long per parameter however
// many items there are. A key is mostly its own group and name ("Parts.Size"): one entry then
// serves as the key's item and as the first item of that group and name.
class ItemIndex {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    struct Entry {
        size_t ofKey = kNone;           // the item the key belongs to
        size_t ofGroupAndName = kNone;  // the first item whose first key has this group and name
    };

    explicit ItemIndex(size_t parameters) {
        entries_.reserve(parameters);
        names_.reserve(parameters);
    }
    Entry& operator[](const std::string& text) { return entries_[text]; }
    // Makes the name unique among the names taken, and takes it.
    std::string TakeName(const std::string& base) {
        std::string name = base;
        for (int n = 2; names_.count(name); ++n) name = base + " (" + std::to_string(n) + ")";
        names_.insert(name);
        return name;
    }
    // Adds the category to the item's list unless it is there: a short list is looked through,
    // a long one has an index.
    void AddCategory(size_t item, std::vector<int32_t>& categories, int32_t category) {
        constexpr size_t kShort = 8;
        auto key = [&](int32_t c) { return uint64_t{item} << 32 | static_cast<uint32_t>(c); };
        if (categories.size() < kShort) {
            if (std::find(categories.begin(), categories.end(), category) == categories.end())
                categories.push_back(category);
            if (categories.size() == kShort)
                for (int32_t c : categories) categories_.insert(key(c));
        } else if (categories_.insert(key(category)).second) {
            categories.push_back(category);
        }
    }

private:
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_set<std::string> names_;
    std::unordered_set<uint64_t> categories_;  // item and category, of the long lists
};
}  // namespace

std::vector<CreateProjectParameterItem> RvtExportFile::Stages::RvtSave_AddElements_GetCreateProjectParameterItems(
    const kelvane::link::RevitContents* contents, const std::vector<int32_t>& elementIds) const {
    std::vector<CreateProjectParameterItem> items;
    if (!contents) return items;
    size_t parameters = 0;
    for (int32_t id : elementIds)
        if (const RevitElement* element = contents->Element(id)) parameters += element->Parameters.size();
    ItemIndex index(parameters);
    std::string groupAndName;
    for (int32_t id : elementIds) {
        const RevitElement* element = contents->Element(id);
        if (!element) continue;
        for (const auto& p : element->Parameters) {
            const std::string& key = p.ParameterKey;
            auto dot = key.find('.');
            if (dot == std::string::npos) continue;
            std::string_view group(key.data(), dot);
            if (group != "Parts" && group != "Custom" && group != "Route" && key != "Common.LayerName") continue;
            ItemIndex::Entry& ofKey = index[key];
            size_t at = ofKey.ofKey;
            if (at == ItemIndex::kNone) {
                // The first item of this name whose first key is of the same group, or a new one.
                bool same =
                    key.size() == dot + 1 + p.Name.size() && key.compare(dot + 1, std::string::npos, p.Name) == 0;
                if (!same) groupAndName.assign(group).append(1, '.').append(p.Name);
                ItemIndex::Entry& first = same ? ofKey : index[groupAndName];
                if (first.ofGroupAndName == ItemIndex::kNone) {
                    first.ofGroupAndName = items.size();
                    CreateProjectParameterItem item;
                    item.Name = index.TakeName(run.exportSettings.ParameterPrefix + p.Name);
                    item.OriginalName = p.Name;
                    items.push_back(std::move(item));
                }
                at = first.ofGroupAndName;
                items[at].parameterKeys.push_back(key);
                ofKey.ofKey = at;
            }
            index.AddCategory(at, items[at].categories, element->CategoryID);
        }
    }
    if (contents->ParameterOrders()) {
        // Each item's order is worked out once, not at every comparison.
        CreateProjectParameterItemComparer comparer(*contents->ParameterOrders());
        std::vector<std::pair<int32_t, size_t>> order(items.size());
        for (size_t i = 0; i < items.size(); ++i) order[i] = {comparer.OrderOf(items[i]), i};
        std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<CreateProjectParameterItem> sorted;
        sorted.reserve(items.size());
        for (const auto& [o, i] : order) sorted.push_back(std::move(items[i]));
        items = std::move(sorted);
    }
    return items;
}

void RvtExportFile::Stages::RvtSave_AddElements_RegisterGUIDParameter(StrakeBmProjectDatabase& db,
                                                                      const std::vector<int32_t>& elementIds) {
    if (run.exportDictionary.ContainsParameter(kGuidParameterKey)) {
        run.pivraGuidParameterId = run.exportDictionary.GetParameterId(kGuidParameterKey);
        return;
    }
    std::vector<int32_t> categories;
    std::unordered_set<int32_t> seen;
    const kelvane::link::RevitContents* contents = run.revitContents;
    for (int32_t id : elementIds)
        if (const RevitElement* e = contents ? contents->Element(id) : nullptr)
            if (seen.insert(e->CategoryID).second) categories.push_back(e->CategoryID);
    if (categories.empty()) return;
    StrakeBmTransaction t(db);
    t.Start();
    int64_t id = 0;
    if (db.CreateProjectParameter(kGuidParameterKey, "", 1, kGuidParameterGroup, categories, true,
                                  ParameterGUIDOfPivraGUID, id)) {
        t.Commit();
    } else {
        t.RollBack();
        frontends::LogSkipped(std::string("the project parameter ") + kGuidParameterKey, db.Failure().Text());
    }
    run.pivraGuidParameterId = static_cast<uint64_t>(id);
    run.exportDictionary.AddParameterId(kGuidParameterKey, run.pivraGuidParameterId);
}

TaskMgrResult RvtExportFile::Stages::RvtSave_AddElements_Parameters(
    StrakeBmProjectDatabase& db, const std::vector<CreateProjectParameterItem>& items) {
    for (const auto& item : items) {
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id = 0;
        if (db.CreateProjectParameter(item.Name, item.Description, item.ParameterType, item.ParameterGroup,
                                      item.Categories(), true, std::nullopt, id)) {
            t.Commit();
        } else {
            t.RollBack();
            frontends::LogSkipped("the project parameter " + kelvane::NameSaid(item.Name), db.Failure().Text());
        }
        for (const auto& key : item.ParameterKeys())
            run.exportDictionary.AddParameterId(key, static_cast<uint64_t>(id));
        if (auto r = TaskMgrProcess::ProgressPerformStep(); r != TaskMgrResult::OK) return r;
    }
    return TaskMgrResult::OK;
}

}  // namespace outfeed
