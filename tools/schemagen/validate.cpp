// Validation of the model, the checks both directions share: duplicates, base chains, pair
// records, field sources, the form a property source needs and the stated group counts. Each
// form is checked against its field's type by the checker of the side's direction
// (validate_write.cpp, validate_read.cpp).
#include "validate.h"

#include "text.h"

#include <set>
#include <sstream>

namespace schemagen {

// Checks each side of a model and gathers every fault as text, without stopping at the first.
// validate drives it: it looks for duplicates, builds the side's index, takes the checker of the
// side's direction and sends the records through checkRecord, then compares the group counts. The
// checker's rec and field tell where the work stands, and err puts that place before its message.
// Both must therefore be set before a check runs, and field must be null again for faults of the
// whole record.
std::string errorPlace(const Record* rec, const Field* field) {
    std::ostringstream o;
    // Without a record the place is empty and the message stands alone. With a field, the field's
    // own line replaces that of the record.
    if (rec) {
        o << rec->path << ":" << (field ? field->line : rec->line) << ": class " << rec->index;
        if (!rec->name.empty() && rec->kind != "pair") o << " " << rec->name;
        if (field) o << " field " << field->pos << " " << field->source;
        o << ": ";
    }
    return o.str();
}

void Checker::err(const std::string& m) { errors.push_back(errorPlace(rec, field) + m); }

void Checker::checkFixedLength(const Form& f, const std::string& t, const std::string& cont,
                               const std::string& otherwise) {
    // The stated length is compared as text with the second template argument: "std::array<double,
    // 3>" fits a form whose n is 3. A QvArray takes any length; other containers are refused, with
    // `otherwise` as the end of the message.
    if (cont == "std::array") {
        std::string head;
        std::vector<std::string> args;
        // The result need not be tested: if t does not split, args stays empty and the size test
        // below reports it.
        splitTemplate(t, head, args);
        if (args.size() != 2 || args[1] != std::to_string(f.n)) err(f.text + " on a " + t + ": lengths differ");
    } else if (cont != "QvArray") {
        err(f.text + " on a " + t + otherwise);
    }
}

const Record* Checker::namedRecord(const Form& f, const char* what) {
    // The lookup goes through the side's index, so buildIndex must have run. An unknown name is
    // reported here and comes back as null, which the caller has to expect.
    const Record* n = side.named(f.name);
    if (!n) err(std::string("unknown ") + what + " " + f.name);
    return n;
}

bool storageBlob(const std::string& conv, std::string& type, int& bytes) {
    if (!startsWith(conv, "blob(") || conv.back() != ')') return false;
    // Five characters of "blob(" and the closing bracket make the 6 taken off the length.
    const std::string args = conv.substr(5, conv.size() - 6);
    // The last comma is the one that counts, since the type may hold commas itself:
    // "blob(std::map<a, b>,16)" gives "std::map<a, b>" and 16.
    const auto comma = args.rfind(',');
    if (comma == std::string::npos) return false;
    // type is written before the number is read, so it may have changed even when the result is
    // false.
    type = normType(args.substr(0, comma));
    return toInt(args.substr(comma + 1), bytes);
}

// True for a field that names a property and no getter; false when no field is current.
bool Checker::propertySource() const { return field && !field->prop.empty() && field->getter.empty(); }
bool Checker::resolvedMember() const { return field && !field->storage.empty() && field->conv.empty(); }

namespace {

// The first fault of a record's base chain: a base not in the side, one the side does not accept
// as a base, or a loop; empty when the chain is sound.
std::string baseChainError(const Side& side, const Record& r, Direction dir, const std::string& format) {
    // The record itself starts the chain, so a base that leads back to it counts as a loop at
    // once.
    std::set<int> chain{r.index};
    // A negative base ends the walk.
    for (const Record* b = &r; b && b->base >= 0;) {
        const Record* p = side.find(b->base);
        if (!p) return "base class " + std::to_string(b->base) + " is not in the schema";
        // A read side's bases are classes of its own format, never common classes.
        if (p->kind != "obj" || (dir == Direction::Read && p->common()))
            return "base class " + std::to_string(b->base) +
                   (dir == Direction::Read ? " is no " + format + " object class" : " is no object class");
        // Without this test a loop would never end. With 1 based on 2, 2 on 3 and 3 on 2, the
        // second visit to 2 fails to insert and is reported, although record 1 is not part of the
        // loop.
        if (!chain.insert(p->index).second) return "base chain loops at class " + std::to_string(p->index);
        b = p;
    }
    return {};
}

// The fault of a pair record's type or members, with the pair's two types in args; empty when sound.
std::string pairShapeError(const Record& r, std::vector<std::string>& args) {
    std::string head;
    // args is filled for the caller as well, which compares the two types with the two fields by
    // position.
    if (!splitTemplate(r.type, head, args) || head != "std::pair" || args.size() != 2)
        return "pair record of " + r.type;
    if (r.fields.size() != 2 || r.fields[0].member != "first" || r.fields[1].member != "second")
        return "a pair record has the fields first and second";
    return {};
}

// Class indices given twice. On the read side the named readers of one index read different
// types, and the first of them takes its index like a class record; on the write side an index
// may carry any number of named writers.
void checkDuplicates(const Side& side, std::vector<std::string>& errors) {
    const bool read = side.direction() == Direction::Read;
    const char* what = read ? "named reader " : "named writer ";
    // `seen` holds the first record that claims each index, `namedAt` the first named reader of
    // each index.
    std::map<int, const Record*> seen;
    std::map<int, const Record*> namedAt;
    std::set<std::string> named;
    for (const Record& r : side.records) {
        if (r.head == 'N') {
            if (!named.insert(r.name).second) errors.push_back(loc(r.path, r.line) + what + r.name + " given twice");
            // A record without an index has nothing to compare by index, so it leaves the loop
            // here whether it was reported or not.
            if (r.index < 0) {
                if (!read || !r.common())
                    errors.push_back(loc(r.path, r.line) + what + r.name +
                                     ": only a common named reader may go without an index");
                continue;
            }
            if (!read) continue;
            auto [at, first] = namedAt.emplace(r.index, &r);
            // A later reader of the same index is compared with the first one and then left alone.
            // The first falls through and claims the index: after two readers of class 40 with
            // different types, a class record 40 is reported as already given.
            if (!first) {
                if (at->second->type == r.type)
                    errors.push_back(loc(r.path, r.line) + "named readers " + at->second->name + " and " + r.name +
                                     " of class " + std::to_string(r.index) + " read the same type");
                continue;
            }
        }
        // emplace leaves an existing entry in place, so each later duplicate is reported against
        // the first holder.
        auto [it, fresh] = seen.emplace(r.index, &r);
        if (!fresh)
            errors.push_back(loc(r.path, r.line) + "class " + std::to_string(r.index) + " already given at " +
                             it->second->path + ":" + std::to_string(it->second->line));
    }
}

// A named reader of the read side that the platform's loader provides reads the type the
// catalogue gives it; a 2022 index whose entry row names a platform reader is read by that one.
void checkPlatformReader(const Side& side, const Catalogue& platform, const Record& r,
                         std::vector<std::string>& errors) {
    if (platform.has(r.name, "platform reader") && !platform.accepts(r.name, "platform reader", r.type))
        errors.push_back(loc(r.path, r.line) + "platform reader " + r.name + " reads " +
                         platform.valueType(r.name, "platform reader") + ", not " + r.type);
    // Entry rows are consulted for a side's own indexed readers; common ones and those without an
    // index have none to match.
    const ReaderTables::Entry* e = r.index >= 0 && !r.common() ? side.readerTables.entry(r.index) : nullptr;
    // Both types are compared in their C++ spelling, so "int32" and "long" agree. A reader of
    // another type at the same index is no fault, since one index may have several.
    if (e && e->sdkReader() && cppType(e->valueType()) == cppType(r.type) && e->sdkReaderName() != r.name)
        errors.push_back(loc(r.path, r.line) + "class " + std::to_string(r.index) + " is read by " +
                         e->sdkReaderName() + ", not " + r.name);
}

// The stated class counts. A group is opened by one numbered line of the side; its continued
// sections, in any file of the side, count with it.
void checkGroups(const Side& side, std::vector<std::string>& errors) {
    std::map<std::string, const Group*> opened;
    std::map<std::string, size_t> held;
    for (const Group& g : side.groups) {
        // Counts are added up by label over all sections: an opening section with 8 records and a
        // continued one with 4 meet a stated 12.
        held[g.label] += g.records.size();
        if (g.continued) continue;
        auto [at, fresh] = opened.emplace(g.label, &g);
        if (!fresh)
            errors.push_back(loc(g.path, g.line) + "group \"" + g.label + "\" already opened at " + at->second->path +
                             ":" + std::to_string(at->second->line));
    }
    // A second pass is needed because the totals and the openers are complete only after every
    // group has been seen, in whatever order the sections come.
    for (const Group& g : side.groups) {
        // at() cannot throw for a section that is not continued, as the first pass entered its
        // label. Comparing the address lets just the first opener check the count, so a group
        // opened twice is not reported for it again.
        if (g.continued) {
            if (!opened.count(g.label))
                errors.push_back(loc(g.path, g.line) + "group \"" + g.label +
                                 "\" continued, but no numbered line opens it");
        } else if (opened.at(g.label) == &g && held.at(g.label) != size_t(g.stated)) {
            errors.push_back(loc(g.path, g.line) + "group \"" + g.label + "\" states " + std::to_string(g.stated) +
                             " classes, holds " + std::to_string(held.at(g.label)));
        }
    }
}

// Expects rec to be this record, field to be null and the side's index to be built. Attributes and
// base chain come first, then either the two members of a pair or the fields of a class.
void checkRecord(Checker& ck, const Record& r) {
    const Side& side = ck.side;
    const Direction dir = side.direction();
    const bool read = dir == Direction::Read;
    const bool commonBase = r.attrs.count("commonbase") != 0;
    // A base part is given either by `base` or by the commonbase attribute, and both follow the
    // same rule on the record's kind.
    if (r.base >= 0 || commonBase) {
        if (r.kind != "obj") ck.err("only object classes have a base part");
        if (r.base >= 0 && commonBase) ck.err("a class has one base part");
    }
    if (r.attrs.count("facade") && (!read || r.head != 'C' || r.kind != "obj"))
        ck.err("facade belongs to the object classes of a read side");
    if (commonBase) {
        const Record* b = side.find(std::atoi(r.attrs.at("commonbase").c_str()));
        if (!b || !b->common() || b->kind != "obj")
            ck.err("common base class " + r.attrs.at("commonbase") + " is no common object class of the schema");
    }
    if (r.attrs.count("namedbase")) {
        const Record* n = side.namedBase(r);
        // The type must name exactly one class and itself begin with the smart pointer.
        // "QvArray<QvSmartPtr<QvBmA>>" also names one pointed class, but fails on its beginning.
        const std::vector<NamedType> t = n ? namedTypes(n->type) : std::vector<NamedType>{};
        if (read) ck.err("namedbase= is a write-side attribute");
        else if (r.kind != "obj" || r.base >= 0) ck.err("namedbase= gives the one base part of an object class");
        else if (!n || t.size() != 1 || !t[0].pointed || !startsWith(n->type, "QvSmartPtr<"))
            ck.err("namedbase=" + r.attrs.at("namedbase") + " is no named writer of an object class");
    }
    const std::string chainError = baseChainError(side, r, dir, side.definition().get("format"));
    if (!chainError.empty()) ck.err(chainError);
    if (r.kind == "pair") {
        std::vector<std::string> args;
        const std::string shapeError = pairShapeError(r, args);
        if (!shapeError.empty()) {
            ck.err(shapeError);
            // Going on would index fields and args that may not hold two entries.
            return;
        }
        int queued = 0;
        for (int k = 0; k < 2; ++k) {
            ck.field = &r.fields[k];
            if (r.fields[k].type != args[k]) ck.err("member type " + r.fields[k].type + " differs from " + args[k]);
            // Adds 1 for each queued member, so the sum is 0, 1 or 2.
            queued += r.fields[k].form.kind == Form::Queue;
            ck.checkTop(r.fields[k]);
        }
        // The faults below concern the pair as a whole, so the place must no longer name its
        // second field.
        ck.field = nullptr;
        if (queued == 1) ck.err("a queued pair record queues both members");
        // On the read side the `queued` attribute and two queued members must come together;
        // either without the other is a fault.
        if (read && (queued == 2) != (r.attrs.count("queued") == 1))
            ck.err("mark a pair record queued exactly when both members are queued");
        return;
    }
    bool storageMembers = false;
    for (const Field& f : r.fields) {
        ck.field = &f;
        if (!f.member.empty()) {
            ck.err("first/second belong to pair records");
            // The remaining checks do not apply to such a field, but the loop goes on with the
            // next one.
            continue;
        }
        if (!f.storage.empty()) {
            storageMembers = true;
            static const std::set<std::string> convs = {"var", "stub", "t269", "t271", "t519"};
            std::string blobType;
            int blobBytes = 0;
            if (f.conv.empty()) {
                if (f.form.kind != Form::Resolve)
                    ck.err("an unused-storage member without =V is resolved at once: resolve:handle");
            } else if (storageBlob(f.conv, blobType, blobBytes)) {
                if (blobType != f.type) ck.err(f.conv + " on a " + f.type);
                // The parser accepts digits without a sign, so a count of 0 is what this test
                // catches.
                if (blobBytes <= 0) ck.err(f.conv + ": a blob holds a positive byte count");
            } else if (!convs.count(f.conv)) {
                ck.err("unknown storage conversion " + f.conv);
            }
            // These two names passed the list above, which knows nothing of types; here each is
            // tied to the type it converts.
            if (f.conv == "t271" && !startsWith(f.type, "std::map<")) ck.err("t271 converts a map, not " + f.type);
            if (f.conv == "t519" && f.type != "QvArray<QvArray<double>>")
                ck.err("t519 converts an array of double arrays, not " + f.type);
        }
        if (read && !f.getter.empty() && !f.prop.empty())
            ck.err("a read field goes to a setter or to a property, not both");
        // Runs also after a fault above, so one field can give several messages.
        ck.checkTop(f);
    }
    ck.field = nullptr;
    // On the read side the attribute and the members need each other, and the message says which
    // of them is absent.
    if (read && storageMembers != (r.attrs.count("storage") == 1))
        ck.err(storageMembers ? "unused-storage members need storage=<Key>"
                              : "storage=<Key> without unused-storage members");
}

}  // namespace

void Checker::checkTop(const Field& f) {
    check(f.form, f.type, true);
    if (propertySource()) {
        // A flag is looked through to the form it holds. One that holds nothing stands for itself
        // and is then refused.
        const Form& fm = f.form.kind == Form::Flag && !f.form.kids.empty() ? f.form.kids[0] : f.form;
        // A count or fixed form is judged by its first inner form, one level deep: a count of
        // handles passes, a count of counts does not.
        const bool propForm = fm.kind == Form::Handle || fm.kind == Form::Static || fm.kind == Form::Resolve ||
                              ((fm.kind == Form::Count || fm.kind == Form::Fix) && !fm.kids.empty() &&
                               (fm.kids[0].kind == Form::Handle || fm.kids[0].kind == Form::Static));
        if (!propForm) err("a property source needs a property form, not " + fm.text);
    }
}

bool validate(Model& model, std::vector<std::string>& errors) {
    // `errors` may already hold faults from earlier steps; the result tells whether this call
    // added any.
    const size_t before = errors.size();
    for (auto& [name, side] : model.sides) {
        checkDuplicates(side, errors);
        // Must come before the checkers, which look up bases and named records through it. The
        // index silently keeps the first of two equal entries, so duplicates are reported from the
        // records themselves.
        side.buildIndex();
        // One checker serves the whole side and is moved from record to record by setting rec.
        std::unique_ptr<Checker> ck = side.direction() == Direction::Read
                                          ? readChecker(side, model.platform(), errors)
                                          : writeChecker(side, model.platform(), errors);
        for (const Record& r : side.records) {
            if (r.head == 'N' && side.direction() == Direction::Read)
                checkPlatformReader(side, model.platform(), r, errors);
            // Records with these two heads skip the field checks, though the duplicate check above
            // has covered them.
            if (r.head == 'N' || r.head == 'X') continue;
            ck->rec = &r;
            // Clears the field a previous record may have left set, as a pair record with a bad
            // shape or any early return must not affect the next place.
            ck->field = nullptr;
            checkRecord(*ck, r);
        }
        checkGroups(side, errors);
    }
    return errors.size() == before;
}

}  // namespace schemagen
