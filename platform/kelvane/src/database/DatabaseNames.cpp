// The database's index of the names of its levels and parameters, which are unique within it.
#include "kelvane/Database.h"

#include <utility>

namespace kelvane {

StrakeBmDatabase::NameIndex* StrakeBmDatabase::NamesOf(ElementKind kind) {
    return const_cast<NameIndex*>(std::as_const(*this).NamesOf(kind));
}

const StrakeBmDatabase::NameIndex* StrakeBmDatabase::NamesOf(ElementKind kind) const {
    switch (kind) {
    case ElementKind::Level:
        return &levelNames_;
    case ElementKind::FamilyParameter:
        return &familyParameterNames_;
    case ElementKind::ProjectParameter:
        return &projectParameterNames_;
    default:
        return nullptr;
    }
}

namespace {
const std::string* NameOf(const DatabaseElement& e) {
    return std::visit(
        [](const auto& body) -> const std::string* {
            if constexpr (requires { body.name; }) return &body.name;
            else return nullptr;
        },
        e.data.Get());
}
}  // namespace

void StrakeBmDatabase::IndexName(const DatabaseElement& e) {
    auto* names = NamesOf(e.kind);
    const std::string* name = names ? NameOf(e) : nullptr;
    if (name && !name->empty()) names->try_emplace(*name, e.id);
}

void StrakeBmDatabase::UnindexName(const DatabaseElement& e) {
    auto* names = NamesOf(e.kind);
    const std::string* name = names ? NameOf(e) : nullptr;
    if (!name) return;
    if (auto it = names->find(*name); it != names->end() && it->second == e.id) names->erase(it);
}

void StrakeBmDatabase::RebuildNames() {
    for (auto* names : {&levelNames_, &familyParameterNames_, &projectParameterNames_}) names->clear();
    for (const auto& e : content_.elements) IndexName(e);
}

bool StrakeBmDatabase::NameTaken(ElementKind kind, const std::string& name) const {
    const auto* names = NamesOf(kind);
    return names && names->count(name) != 0;
}

}  // namespace kelvane
