// What the run says of a MEP family that no entry of the mapping maps: the part of the mapping, or
// its model, that would but for how a name is written, and the part that the mapping would name
// were it read in the encoding that reads it far more plausibly than the one it declares.
#include "FamilyStages.h"

#include <optional>
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/OtherReadings.h"
#include "frontends/RunFrame.h"
#include "kelvane/Joined.h"
#include "kelvane/LookAlike.h"
#include "kelvane/OneForm.h"
#include "kelvane/Shown.h"

namespace partsmith {

using frontends::QuotedValue;
using kelvane::link::RevitMEPPartsInstance;

namespace {

// Why a name of the mapping (`written`, called `what`) does not select the link file's that it
// looks like (`named`), into `why`: what does not show in either ("the mapping's part name ends
// in a no-break space, U+00A0"), and where the two as they look are written in other characters
// that are one in Unicode's compatibility form, or of one skeleton in its confusables, or else
// differ by a slip (letter case, a character of its own).
void SayApart(std::vector<std::string>& why, const std::string& written, const std::string& named, const char* what) {
    if (written == named) return;
    std::string writtenLooks, namedLooks;
    if (std::string u = kelvane::UnseenIn(written, &writtenLooks); !u.empty())
        why.push_back("the mapping's " + (what + u));
    if (std::string u = kelvane::UnseenIn(named, &namedLooks); !u.empty())
        why.push_back("the link file's " + (what + u));
    if (kelvane::OneInForm(writtenLooks, namedLooks)) {
        const kelvane::Apart apart = kelvane::WhereApart(writtenLooks, namedLooks);
        why.push_back("the mapping's " + (what + ("writes " + apart.first + " where the link file's writes " +
                                                  apart.second + ", the same in Unicode's compatibility form (NFKC)")));
    } else if (kelvane::LookAlike(writtenLooks, namedLooks)) {
        why.push_back("the mapping's " +
                      (what + kelvane::WrittenOtherwise(writtenLooks, namedLooks, "the link file's")) +
                      ", which look alike, as Unicode's confusables have it");
    } else if (why.empty() || writtenLooks != namedLooks) {
        // A slip: its letter case, or a character of its own, told by the letters that differ; beside
        // what does not show, of the names as they look, as taking that out leaves the slip to mend.
        const kelvane::Apart apart =
            why.empty() ? kelvane::WhereApartShown(written, named) : kelvane::WhereApartShown(writtenLooks, namedLooks);
        why.push_back("the mapping's " + (what + ("writes " + apart.first + " where the link file's writes " +
                                                  apart.second + ", and names are compared as written")));
    }
}

// The reasons, " and " between each: one may hold a comma of its own.
std::string Reasons(const std::vector<std::string>& why) { return kelvane::Joined(why, " and ", " and "); }

// Why the mapping's part would map the MEP family but does not, of its group and part names.
std::string WhyNotMapped(const PartsmithMapping::NearPart& near, const kelvane::link::RevitMEPFamily& family) {
    std::vector<std::string> why;
    SayApart(why, near.group, family.BunruiGroupKey, "group name ");
    if (near.part != family.FullName && near.part == family.Name)
        why.push_back("the mapping's part name is the MEP family's name, where a Part names its full name");
    else SayApart(why, near.part, family.FullName, "part name ");
    return Reasons(why);
}

// What a part's names, as the encoding that a misread names reads them, write otherwise than the
// link file's, where they differ in letter case alone: names are compared as written.
std::string CaseApart(const PartsmithMapping::MisreadPart& misread, const kelvane::link::RevitMEPFamily& family) {
    const frontends::Misread& m = misread.misread;
    std::vector<std::string> why;
    auto apart = [&](const std::string& written, const std::string& named, const char* what) {
        const std::string as = frontends::ReadAs(written, m.declared, m.readsAs).value_or(written);
        if (as != named)
            why.push_back("the mapping's " + (what + ("writes " + QuotedValue(as) + " where the link file's writes " +
                                                      QuotedValue(named))));
    };
    apart(misread.read.group, family.BunruiGroupKey, "group name ");
    apart(misread.read.part, family.FullName, "part name ");
    return ", and names are compared as written: as " + m.readsAs + " reads them, " + Reasons(why);
}

}  // namespace

void Partsmith::Stages::SayNearMapping(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                                       const RevitMEPPartsInstance& mep) {
    if (unmappedSaid.count(family.ID)) return;
    std::optional<PartsmithMapping::NearPart> near =
        mapping.NearPartOf(family.BunruiGroupKey, family.FullName, mep.Mirrored);
    // Only a part that would map the family, the same lookup on its names as written; else one
    // that a reading in another encoding names, or one whose names are a slip.
    if (!near || !MappingItemOf(&mapping, near->group, near->part, family, mep)) {
        SayMisreadMapping(mapping, family, mep);
        if (unmappedSaid.count(family.ID)) return;
        near = mapping.SlipPartOf(family.BunruiGroupKey, family.FullName, family.Name, mep.Mirrored);
        if (!near || !MappingItemOf(&mapping, near->group, near->part, family, mep)) return;
    }
    unmappedSaid.insert(family.ID);
    frontends::LogNotice(
        near->place.Say("part " + QuotedValue(near->part) + " of the group " + QuotedValue(near->group) +
                        " does not map MEP family " + std::to_string(family.ID) + " of the link file, part " +
                        QuotedValue(family.FullName) + " of the group " + QuotedValue(family.BunruiGroupKey) + ": " +
                        WhyNotMapped(*near, family) + "; the family is built without a mapping entry"));
}

void Partsmith::Stages::SayNearModel(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                                     const RevitMEPPartsInstance& mep, const PartsmithMappingPartsItem* item) {
    if (unmappedSaid.count(family.ID)) return;
    const auto model = family.TypeNames.find(mep.MEPTypeID);
    if (model == family.TypeNames.end()) return;
    std::optional<PartsmithMapping::NearModel> near =
        mapping.NearModelOf(family.BunruiGroupKey, family.FullName, mep.Mirrored, model->second);
    if (!near) return;
    unmappedSaid.insert(family.ID);
    std::vector<std::string> why;
    SayApart(why, near->model, model->second, "model name ");
    frontends::LogNotice(
        near->place.Say("model " + QuotedValue(near->model) + " of the part " + QuotedValue(family.FullName) +
                        " of the group " + QuotedValue(family.BunruiGroupKey) + " does not map the model " +
                        QuotedValue(model->second) + " of MEP family " + std::to_string(family.ID) +
                        " of the link file: " + Reasons(why) + "; the family is built " +
                        (item ? "on the part's entries of the model {default}, as a model without entries of its own is"
                              : "without a mapping entry")));
}

void Partsmith::Stages::SayMisreadMapping(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                                          const RevitMEPPartsInstance& mep) {
    std::optional<PartsmithMapping::MisreadPart> misread =
        mapping.MisreadPartOf(family.BunruiGroupKey, family.FullName, mep.Mirrored);
    if (!misread || !MappingItemOf(&mapping, misread->read.group, misread->read.part, family, mep)) return;
    unmappedSaid.insert(family.ID);
    const PartsmithMapping::NearPart& read = misread->read;
    const char* inWhich = misread->butForCase ? "the names of this part are those of the link file but for letter case"
                                              : "the names of this part are those of the link file";
    frontends::LogNotice(read.place.Say(
        "part " + QuotedValue(read.part) + " of the group " + QuotedValue(read.group) + " does not map MEP family " +
        std::to_string(family.ID) + " of the link file, part " + QuotedValue(family.FullName) + " of the group " +
        QuotedValue(family.BunruiGroupKey) + ": " +
        frontends::MisreadSaid(misread->misread, inWhich, read.group + " " + read.part, mapping.TextRead()) +
        (misread->butForCase ? CaseApart(*misread, family) : "") + "; the family is built without a mapping entry"));
}

}  // namespace partsmith
