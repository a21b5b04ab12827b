/*
 * Holds composer, manufacturer, family category and a list of parameter descriptions, and writes
 * them as one XML document. The constructor copies what it is given, Document builds the text from
 * those members, and Save hands that text to a pending file.
 */
#include "partsmith/PartsmithCacheInfo.h"

#include <pugixml.hpp>

#include "frontends/XmlFiles.h"
#include "kelvane/RevitEnum.h"

namespace partsmith {

PartsmithCacheInfo::PartsmithCacheInfo(std::string composer, std::string manufacturer, int32_t familyCategory,
                                       const std::vector<kelvane::StrakeParameterInfo>& infos)
    : Composer(std::move(composer)), Manufacturer(std::move(manufacturer)), FamilyCategory(familyCategory) {
    // Each entry goes in through Clone, so the list passed in is left unchanged.
    for (const auto& i : infos) parameterInfos.push_back(i.Clone());
}

std::string PartsmithCacheInfo::Document() const {
    pugi::xml_document doc;
    auto root = frontends::AppendDocumentRoot(doc);
    root.append_child("Composer").text() = Composer.c_str();
    root.append_child("Manufacturer").text() = Manufacturer.c_str();
    // The category is kept as a number but written by its BuiltInCategory name.
    root.append_child("FamilyCategory").text() = kelvane::RevitEnum::BuiltInCategory::Name(FamilyCategory).c_str();
    auto infos = root.append_child("ParameterInfos");
    for (const auto& p : parameterInfos) {
        auto info = infos.append_child("Info");
        info.append_child("Key").text() = p.ParameterKey().c_str();
        info.append_child("Name").text() = p.Name().c_str();
        info.append_child("Type").text() = p.SpecTypeId().c_str();
        info.append_child("Group").text() = p.GroupTypeId().c_str();
        info.append_child("Guid").text() = p.Guid().ToString().c_str();
    }
    return frontends::XmlText(doc);
}

kelvane::Error PartsmithCacheInfo::Save(kelvane::files::PendingFile& file) const {
    // A failed write returns at once, so Finish is reached only after the whole document was
    // written.
    if (kelvane::Error e = file.Write(Document())) return e;
    return file.Finish();
}

}  // namespace partsmith
