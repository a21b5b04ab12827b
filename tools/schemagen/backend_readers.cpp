// Backend that emits the read module of a read side: per record file one header declaring its
// class readers and sources holding their read bodies and the entry functions of their indices
// (an entry reads one value through the class reader of its index and wraps it by the row's
// result rule); the entry functions of the indices without a read record (the platform reader's
// read for the sdk rows, else a read that raises the error naming the class); the registration
// of the compose thunks and reader factories, the property-name strings and the headers that
// gather them all.
#include "module.h"
#include "reader_tables.h"
#include "text.h"
#include "validate.h"

#include <map>
#include <set>
#include <stdexcept>

namespace schemagen {

namespace {

// An expression that encodes `v` (a value of the rule's type) as a QvLmVariant.
std::string encode(const ResultRule& r, const std::string& v, int depth = 0) {
    const std::string e = "e" + std::to_string(depth);
    switch (r.kind) {
    case ResultRule::Atom:
        if (r.atom == "obj") return "objectToVariant(" + v + ")";
        if (r.atom == "weak") return "weakToVariant(" + v + ")";
        if (r.atom == "handle") return "handleToVariant(" + v + ")";
        if (r.atom == "id") return "idToVariant(" + v + ")";
        if (r.atom == "int32") return "int32ToVariant(" + v + ")";
        if (r.atom == "double") return "doubleToVariant(" + v + ")";
        if (r.atom == "string") return "stringToVariant(" + v + ")";
        if (r.atom == "asString") return "typeIdToVariant(" + v + ")";
        if (r.atom == "guid") return "guidToVariant(" + v + ")";
        return "QvLmVariant(" + v + ")";  // var
    case ResultRule::Blob:
        return "blobValueToVariant<" + r.atom + ", " + std::to_string(r.bytes) + ">(" + v + ")";
    case ResultRule::Pair:
        return "pairToVariant(" + v + ", [](const auto& " + e + ") { return " + encode(r.kids[0], e, depth + 1) +
               "; }, [](const auto& " + e + ") { return " + encode(r.kids[1], e, depth + 1) + "; })";
    case ResultRule::One:
        return "variantToTupleVariant(" + encode(r.kids[0], v, depth + 1) + ")";
    case ResultRule::Typed:
        return "arrayToVariant(" + std::to_string(r.code) + ", " + v + ", [](const auto& " + e + ") { return " +
               encode(r.kids[0], e, depth + 1) + "; })";
    case ResultRule::Map:
        return "mapToVariant(" + v + ", [](const auto& " + e + ") { return " + encode(r.kids[0], e, depth + 1) +
               "; }, [](const auto& " + e + ") { return " + encode(r.kids[1], e, depth + 1) + "; })";
    }
    return "QvLmVariant()";
}

struct ReadModule {
    const Model& model;
    const ObjectModel& om;
    const Side& side;
    const ShardPlan& plan;
    const ReaderTables& t;
    std::string ns;
    std::string format;
    // The entry row of each record whose class reader the entry builds; the rows without one.
    std::map<const Record*, const ReaderTables::Entry*> entryOf;
    std::vector<const ReaderTables::Entry*> unrecorded;
    std::map<int, unsigned> minMemo;
    std::set<int> visiting;

    ReadModule(const Model& m, const ObjectModel& o, const Side& s, const ShardPlan& p)
        : model(m), om(o), side(s), plan(p), t(s.readerTables), ns(s.definition().get("namespace") + "::Readers"),
          format(s.definition().get("format")) {
        for (const auto& e : t.entries) {
            const Record* r = recordOf(e);
            if (r) entryOf[r] = &e;
            else unrecorded.push_back(&e);
        }
    }

    // The class index tags of the reader framework: its format's (gleaner::Id2022) or the common
    // readers' (gleaner::IdCommon), and the index kind the elsewhere readers are installed under.
    std::string idOf(int index, bool common) const {
        return "gleaner::Id" + (common ? std::string("Common") : format) + "<" + std::to_string(index) + ">";
    }
    std::string indexKind(bool common) const {
        return "gleaner::IndexKind::k" + (common ? std::string("Common") : format);
    }
    std::string readerType(const Record& r) const {
        return "CustomDirectReader<" + idOf(r.index, r.common()) + ", " + cppType(r.valueType()) + ">";
    }
    std::string readerType(const ReaderTables::Entry& e) const {
        return "CustomDirectReader<" + idOf(e.index, false) + ", " + cppType(e.valueType()) + ">";
    }

    // The read side's record whose class reader an entry row builds: a class (C), pair (P) or
    // elsewhere (X) record of its index, or a named reader of its index (not a common one) that
    // reads its type.
    const Record* recordOf(const ReaderTables::Entry& e) const {
        if (const Record* r = side.find(e.index)) return r;
        auto [b, end] = side.namedByIndex.equal_range(e.index);
        for (auto it = b; it != end; ++it) {
            const Record& n = side.records[it->second];
            if (!n.common() && cppType(n.type) == cppType(e.valueType())) return &n;
        }
        return nullptr;
    }

    // A named reader whose byte form the module holds, or one of the platform's loader.
    bool platformReader(const Record& n) const { return model.platform().has(n.name, "platform reader"); }
    bool available(const Record& n) const { return model.platform().has(n.name, "named reader") || platformReader(n); }
    bool standIn(const ReaderTables::Entry& e) const {
        return e.kind == "obj" && startsWith(e.type, "QvBm") && om.standIn(e.type.substr(4));
    }

    // ---- the fewest bytes a form takes --------------------------------------------------------

    unsigned minBytes(const Record& r) {
        if (!r.transcribed()) return 0;
        auto it = minMemo.find(r.index);
        if (it != minMemo.end()) return it->second;
        if (!visiting.insert(r.index).second) return 0;
        unsigned n = 0;
        if (r.base >= 0)
            if (const Record* b = side.find(r.base)) n += minBytes(*b);
        for (const Field& f : r.fields) n += minBytes(f.form);
        visiting.erase(r.index);
        minMemo[r.index] = n;
        return n;
    }

    // The fewest bytes the form takes; 0 when it may take none or nobody knows.
    unsigned minBytes(const Form& f) {
        switch (f.kind) {
        case Form::Prim:
        case Form::Named:
            return unsigned(model.platform().fewestBytes(f.name));
        case Form::Class: {
            const Record* r = side.find(f.index);
            return r && !f.common ? minBytes(*r) : 0;
        }
        case Form::Count:
            return 4;
        case Form::Fix:
            return unsigned(f.n) * minBytes(f.kids.at(0));
        case Form::Handle:
            return 2;
        case Form::Static:
            return 4;
        case Form::Resolve:
        case Form::Queue:
        case Form::Colour:
        case Form::As:
        case Form::Flag:
        case Form::NonZero:
        case Form::Single:
        case Form::NewObj:
            return f.kids.empty() ? 0 : minBytes(f.kids[0]);
        case Form::Poly:
        case Form::PolyArr:
        case Form::ObjPtrInit:
        case Form::AsFloat:
        case Form::NoCount:
        case Form::Optional:
        case Form::Blob:
        case Form::Convert:
        case Form::QueueClass:
            break;  // write forms, which no read record holds
        }
        return 0;
    }

    // ---- declarations -------------------------------------------------------------------------

    void declare(const Record& r, Unit& u) const {
        const std::string t = cppType(r.valueType());
        std::ostream& h = u.text;
        // A named reader without an index has no class reader of its own: bodies build it directly.
        if (r.head == 'N' && r.index < 0) return;
        declarationsOfType(om, r.valueType(), u.declared);
        if (r.head == 'N' && available(r)) {
            u.system.insert(platformReader(r) ? "strake/loader_readers.h" : "gleaner/classes/named_readers.h");
            h << "template <>\nclass CustomDirectReader<" << idOf(r.index, r.common()) << ", " << t << "> : public "
              << r.name << " {\n public:\n  using " << r.name << "::" << r.name << ";\n};\n";
            return;
        }
        h << "template <>\nclass CustomDirectReader<" << idOf(r.index, r.common()) << ", " << t
          << "> : public QvBmContextualReader<" << t << ", QvBmExDynamicTypeReadingContext> {\n public:\n"
          << "  using QvBmContextualReader::QvBmContextualReader;\n  " << t
          << " read(QvStreamBuf* stream) const override;\n};\n";
    }

    // The class readers of the rows without a read record: the platform reader's for an sdk row,
    // else one whose read names the class (a stand-in class has its entry raise that instead).
    void declare(const ReaderTables::Entry& e, Unit& u) const {
        const std::string vt = cppType(e.valueType());
        declarationsOfType(om, e.valueType(), u.declared);
        if (e.sdkReader()) {
            u.system.insert("strake/loader_readers.h");
            const std::string base = e.sdkReaderName();
            u.text << "template <>\nclass " << readerType(e) << " : public " << base << " {\n public:\n  using " << base
                   << "::" << base << ";\n};\n";
        } else if (!standIn(e)) {
            u.text << "template <>\nclass " << readerType(e) << " : public QvBmContextualReader<" << vt
                   << ", QvBmExDynamicTypeReadingContext> {\n public:\n  using "
                      "QvBmContextualReader::QvBmContextualReader;\n  "
                   << vt << " read(QvStreamBuf* stream) const override;\n};\n";
        }
    }

    // The rows of shard k of the rows without a read record.
    std::vector<const ReaderTables::Entry*> unrecordedRows(const Shard& sh) const {
        const auto [from, to] = shardRange(unrecorded.size(), sh.count, sh.k);
        return {unrecorded.begin() + long(from), unrecorded.begin() + long(to)};
    }

    std::string declarations(const Shard& sh) const {
        Unit u;
        const bool tables = sh.file == kReaderTablesFile;
        const std::string part = "part " + std::to_string(sh.k + 1) + " of " + std::to_string(sh.count);
        u.lead = {"Generated by schemagen from " + side.name + "/" + (tables ? std::string("entries.tab") : sh.file) +
                      "; do not edit.",
                  tables ? "The class readers of " + part + " of the registered indices that have no read record."
                         : "The class readers of the " + format + " format that " + part +
                               " of the records of that file give."};
        u.once = true;
        u.system.insert("gleaner/classes/framework.h");
        platformHeaders(u);
        u.text << "\n";
        if (tables)
            for (const auto* e : unrecordedRows(sh)) declare(*e, u);
        else
            for (const Record* r : sh.records) declare(*r, u);
        return u.render();
    }

    // ---- read bodies --------------------------------------------------------------------------

    struct Body {
        ReadModule& m;
        std::ostream& o;
        int counter = 0;

        [[noreturn]] void fail(const Record& r, const Field* f, const std::string& msg) const {
            throw std::runtime_error(loc(r.path, f ? f->line : r.line) + "class " + std::to_string(r.index) + ": " +
                                     msg);
        }

        // Declares on the stack the reader of form f for a value of type t and returns its name.
        // `disposition` names the disposition that handle readers are built over.
        std::string reader(const Record& rec, const Field& fld, const Form& f, const std::string& t,
                           const std::string& disposition, const std::string& ind) {
            // The forms that convert or route the value read by their item use the item's reader.
            const bool passOn = f.kind == Form::Resolve || f.kind == Form::Queue || f.kind == Form::Colour ||
                                f.kind == Form::As || f.kind == Form::NonZero || f.kind == Form::Single ||
                                f.kind == Form::NewObj;
            const std::string name = passOn ? std::string() : std::string("r").append(std::to_string(++counter));
            switch (f.kind) {
            case Form::Prim:
                o << ind << f.name << " " << name << ";\n";
                return name;
            case Form::Named: {
                const Record* n = m.side.named(f.name);
                if (!n) fail(rec, &fld, "unknown named reader " + f.name);
                if (n->index < 0) {
                    if (m.available(*n)) o << ind << n->name << " " << name << "(gleaner::noTarget(m_context));\n";
                    else
                        o << ind << "gleaner::UnavailableReader<" << cppType(n->type) << "> " << name
                          << "(gleaner::noTarget(m_context), \"" << n->name << "\");\n";
                    return name;
                }
                o << ind << "CustomDirectReader<" << m.idOf(n->index, n->common()) << ", " << cppType(n->type) << "> "
                  << name << "(gleaner::noTarget(m_context));\n";
                return name;
            }
            case Form::Class: {
                const Record* r = m.side.find(f.index);
                if (!r) fail(rec, &fld, "class " + std::to_string(f.index) + " is not in the schema");
                o << ind << m.readerType(*r) << " " << name << "(gleaner::noTarget(m_context));\n";
                return name;
            }
            case Form::Handle:
                o << ind << "QvBmCondInt16Reader " << name << "(DQDependentReaderContext{m_context.queue, &"
                  << disposition << "});\n";
                return name;
            case Form::Static:
                o << ind << "StaticIntegerReader " << name << "(DQDependentReaderContext{m_context.queue, &"
                  << disposition << "});\n";
                return name;
            case Form::Count:
            case Form::Fix: {
                std::string elem, cont;
                if (!elementType(t, elem, cont)) fail(rec, &fld, f.text + " on a " + t);
                const std::string item = reader(rec, fld, f.kids.at(0), elem, disposition, ind);
                const int preset = f.kind == Form::Fix ? f.n : -1;
                o << ind << "QvBmCollectionReader<" << cppType(t) << "> " << name << "(QvBmCollectionReaderContext<"
                  << cppType(elem) << ">(" << item << ", " << preset << "), " << m.minBytes(f.kids[0]);
                // A map or set drops an item of a key it holds, and the item takes back what it queued
                // and stored. A queued record's item is always the default pair: what it queued is
                // the property's, and stays.
                if ((cont == "std::map" || cont == "std::set") && !queuedRecord(f.kids[0])) o << ", m_context";
                o << ");\n";
                return name;
            }
            case Form::Colour:
                // An array of colours is read as the array of its codes.
                if (f.kids.at(0).kind == Form::Fix)
                    return reader(rec, fld, f.kids[0], "std::array<uint32, " + std::to_string(f.kids[0].n) + ">",
                                  disposition, ind);
                return reader(rec, fld, f.kids[0], t, disposition, ind);
            case Form::Resolve:
            case Form::Queue:
            case Form::As:
            case Form::NonZero:
                return reader(rec, fld, f.kids.at(0), t, disposition, ind);
            case Form::Single:
                return reader(rec, fld, f.kids.at(0), "QvArray<" + t + ">", disposition, ind);
            case Form::NewObj:
                return reader(rec, fld, f.kids.at(0), readValueType(m.side, m.model.platform(), f.kids.at(0)),
                              disposition, ind);
            // flag(N): stands only at the top of a property field, which takes it off (field());
            // the others are write forms.
            case Form::Flag:
            case Form::Poly:
            case Form::PolyArr:
            case Form::ObjPtrInit:
            case Form::AsFloat:
            case Form::NoCount:
            case Form::Optional:
            case Form::Blob:
            case Form::Convert:
            case Form::QueueClass:
                break;
            }
            fail(rec, &fld, "no reader is generated for the form " + f.text);
        }

        // A queued pair record, whose read hands both members to the queue.
        bool queuedRecord(const Form& f) const {
            const Record* r = f.kind == Form::Class ? m.side.find(f.index) : nullptr;
            return r && r->head == 'P' && r->attrs.count("queued");
        }

        std::string storageVariant(const std::string& conv, const std::string& v) const {
            std::string blobType;
            int blobBytes = 0;
            if (conv == "var") return "QvLmVariant(QvVariant(" + v + "))";
            if (conv == "stub") return "QvLmVariant(" + v + ".stub())";
            if (conv == "t271") return "gleaner::mapToVariant(" + v + ")";
            if (conv == "t519") return "gleaner::pointArraysToVariant(" + v + ")";
            if (storageBlob(conv, blobType, blobBytes))
                return m.ns + "::blobValueToVariant<" + cppType(blobType) + ", " + std::to_string(blobBytes) + ">(" +
                       v + ")";
            return "gleaner::objectIdsToVariant(" + v + ")";
        }

        static std::string queuedVariant(const std::string& var, const std::string& v) {
            if (var == "obj") return "QvLmVariant(QvVariant(QvRxObjectPtr(" + v + ")))";
            if (var == "double") return "QvLmVariant(QvVariant(" + v + "))";
            if (var == "id") return "QvLmVariant(" + v + ".stub())";
            if (var == "idint") return "gleaner::idAndIntegerToVariant(" + v + ")";
            return "gleaner::objectIdsToVariant(" + v + ")";
        }

        void field(const Record& r, const Field& f) {
            const std::string ind = "    ";
            o << "  {  // " << f.source << "\n";
            // A property of the object, or an unused-storage member resolved at once: read through
            // a disposition of that property (with the flag byte of a flag(N): form).
            const bool resolvedMember = !f.storage.empty() && f.conv.empty();
            if (!f.prop.empty() || resolvedMember) {
                const Form& pf = f.form.kind == Form::Flag ? f.form.kids.at(0) : f.form;
                o << ind << "QvBm::Loader::ValueDisposition disposition(";
                if (resolvedMember)
                    o << "storage.object.get(), gleaner::storageProperty(storage, \"" << f.storage << "\")";
                // Descriptors and their properties live as long as the process: each site looks
                // its property up until it is found, then keeps it.
                else
                    o << "result.get(), [] { static const QvLmProperty* const p = gleaner::propertyOf(QvBm" << r.name
                      << "::desc(), " << m.ns << "::PropertyNames::" << f.prop << "); return p; }()";
                if (f.form.kind == Form::Flag) o << ", std::nullopt, 0, -1, " << f.form.n;
                o << ");\n";
                const std::string rd = reader(r, f, pf, f.type, "disposition", ind);
                o << ind << rd << ".read(stream);\n";
                if (pf.kind == Form::Resolve)
                    o << ind << "gleaner::queueOf(m_context)->resolveDispositions(disposition);\n";
            } else if (!f.storage.empty()) {
                o << ind << "const QvLmProperty* member = gleaner::storageProperty(storage, \"" << f.storage
                  << "\");\n";
                const std::string rd = reader(r, f, f.form, f.type, "", ind);
                const std::string set =
                    "storage.object->setProperty(member, " + storageVariant(f.conv, rd + ".read(stream)") + ", -1)";
                if (f.storageUnchecked) {
                    o << ind << set << ";\n";
                } else {
                    o << ind << "int32_t rc = " << set << ";\n";
                    o << ind << "if (rc != eOk) throw QvError(rc);\n";
                }
            } else if (!f.dropped.empty()) {
                const std::string rd = reader(r, f, f.form, f.type, "", ind);
                o << ind << rd << ".read(stream);\n";
            } else {
                const std::string rd = reader(r, f, f.form, f.type, "", ind);
                std::string value = rd + ".read(stream)";
                // Enumerations are read as int32 or uint32 and stored as their 32 bits, without a
                // range test.
                if (isEnumType(f.type)) value = "static_cast<" + f.type + ">(" + value + ")";
                if (f.form.kind == Form::Colour && f.form.kids.at(0).kind == Form::Prim &&
                    f.form.kids.at(0).name != "QvUInt32Reader")
                    value = "static_cast<uint32_t>(" + value + ")";  // the same 32 bits
                if (f.form.kind == Form::Colour)
                    value = (f.form.kids.at(0).kind == Form::Fix ? "gleaner::coloursFromCodes("
                                                                 : "gleaner::colourFromCode(") +
                            value + ")";
                if (f.form.kind == Form::As) value = "gleaner::readAs<" + cppType(f.type) + ">(" + value + ")";
                if (f.form.kind == Form::NonZero) value = "(" + value + " != 0)";
                // Not exactly one id read: the null id.
                if (f.form.kind == Form::Single) {
                    o << ind << "const " << cppType("QvArray<" + f.type + ">") << " items = " << value << ";\n";
                    value = "items.length() == 1 ? items[0] : " + cppType(f.type) + "()";
                }
                if (f.form.kind == Form::NewObj) value = newObject(f, value, ind);
                if (r.kind == "val") o << ind << "result.set" << f.getter << "(" << value << ");\n";
                else o << ind << "impl->set" << f.getter << "(" << value << ");\n";
            }
            o << "  }\n";
        }

        // newobj(H.S):X: the value read first, then a new H made through its descriptor (no
        // listener is told), given the value, and cast to the field's class. Returns the cast object.
        std::string newObject(const Field& f, const std::string& value, const std::string& ind) {
            const auto [holder, setter] = newObjectHolder(f.form);
            const std::string h = "QvBm" + holder, t = cppType(f.type);
            const std::string p = t.substr(11, t.size() - 12);  // QvSmartPtr<P>
            o << ind << "const auto held = " << value << ";\n"
              << ind << "QvLmClass* holderClass = " << h << "::desc();\n"
              << ind << "if (!holderClass) throw QvError(eNotRegistered);\n"
              << ind << "QvRxObjectPtr made = holderClass->create();\n"
              << ind << "if (!made) throw QvError(eNotRegistered);\n"
              << ind << "QvSmartPtr<" << h << "> holder(static_cast<" << h
              << "*>(made->queryX(holderClass)), kQvRxObjectAttach);\n"
              << ind << "if (!holder) throw QvError_NotThatKindOfClass(made->isA(), holderClass);\n"
              << ind << h << "InternalImpl::getInternalImpl(holder)->set" << setter << "(held);\n"
              << ind << t << " cast(static_cast<" << p << "*>(holder->queryX(" << p
              << "::desc())), kQvRxObjectAttach);\n"
              << ind << "if (!cast) throw QvError_NotThatKindOfClass(holder->isA(), " << p << "::desc());\n";
            return "cast";
        }

        void objectBody(const Record& r) {
            const std::string cls = "QvBm" + r.name;
            o << cppType(r.valueType()) << " " << m.readerType(r) << "::read(QvStreamBuf* stream) const {\n"
              << "  gleaner::DepthGuard depth(m_context);\n"
              << "  bool created = false;\n"
              << "  QvSmartPtr<" << cls << "> result";
            if (r.attrs.count("facade"))
                // Without a target the object is the facade factory's, with no descriptor test and
                // no cast; a factory that makes nothing leaves nothing to read into.
                o << ";\n  if (m_context.object()) {\n    result = gleaner::takeOrCreate<" << cls
                  << ">(m_context, created);\n"
                  << "  } else {\n    result = " << cls << "InternalImpl::createFacadeObject();\n"
                  << "    if (!result) throw QvError(eNotRegistered);\n    created = true;\n"
                  << "    gleaner::notifyCreated(m_context, QvSmartPtr<QvBmObject>(result));\n  }\n";
            else o << " = gleaner::takeOrCreate<" << cls << ">(m_context, created);\n";
            o << "  " << cls << "InternalImpl* impl = " << cls << "InternalImpl::getInternalImpl(result);\n"
              << "  (void)impl;\n";
            if (r.attrs.count("storage"))
                o << "  const gleaner::UnusedStorage storage = gleaner::fetchStorage(m_context, "
                     "QvSmartPtr<QvBmObject>(result), "
                  << r.attrs.at("storage") << ");\n";
            if (r.basePart() >= 0) {
                const Record* br = m.side.find(r.basePart());
                if (!br) fail(r, nullptr, "base class " + std::to_string(r.basePart()) + " is not in the schema");
                o << "  gleaner::readBase<" << m.readerType(*br) << ">(m_context, result, stream);\n";
            }
            for (const Field& f : r.fields) field(r, f);
            if (r.attrs.count("compose"))
                o << "  if (created) gleaner::notifyRead(m_context, QvSmartPtr<QvBmObject>(result));\n";
            o << "  return result;\n}\n\n";
        }

        void valueBody(const Record& r) {
            const std::string t = cppType(r.valueType());
            o << t << " " << m.readerType(r) << "::read(QvStreamBuf* stream) const {\n"
              << "  gleaner::DepthGuard depth;\n"
              << "  " << t << " result{};\n";
            for (const Field& f : r.fields) field(r, f);
            o << "  return result;\n}\n\n";
        }

        void pairBody(const Record& r) {
            const std::string ind = "    ", t = cppType(r.valueType());
            o << t << " " << m.readerType(r) << "::read(QvStreamBuf* stream) const {\n"
              << "  gleaner::DepthGuard depth;\n"
              << "  " << t << " result{};\n";
            for (int k = 0; k < 2; ++k) {
                const Field& f = r.fields.at(k);
                o << "  {  // " << f.member << "\n";
                if (f.form.kind != Form::Queue) {
                    const std::string rd = reader(r, f, f.form, f.type, "", ind);
                    o << ind << "result." << f.member << " = " << rd << ".read(stream);\n";
                } else if (f.form.name == "handles") {
                    // Read as property handles: they reach the queue one by one, no addData.
                    o << ind << "QvBm::Loader::ValueDisposition disposition(nullptr, nullptr, " << k << ", 0, 0);\n";
                    const std::string rd =
                        reader(r, f, f.form.kids.at(0), "QvArray<QvBmCondInt16>", "disposition", ind);
                    o << ind << rd << ".read(stream);\n";
                } else {
                    o << ind << "QvBm::Loader::ValueDisposition disposition(nullptr, nullptr, " << k << ");\n";
                    const std::string rd = reader(r, f, f.form, f.type, "", ind);
                    o << ind << "gleaner::queueData(m_context, disposition, "
                      << queuedVariant(f.form.name, rd + ".read(stream)") << ");\n";
                }
                o << "  }\n";
            }
            o << "  return result;\n}\n\n";
        }

        // A common class reader reads through the common readers module's (the platform's stand-in
        // of it, unless a host installed another); a 2022 class of another chunk only through
        // one a host installed.
        void missingBody(const Record& r) {
            const std::string t = cppType(r.valueType());
            o << t << " " << m.readerType(r) << "::read(QvStreamBuf* stream) const {\n";
            if (r.common()) {
                o << "  return gleaner::commonRead<" << t << ">(" << r.index
                  << ", m_context, stream, &strake::common_readers::read" << r.index << ");\n}\n\n";
                return;
            }
            const std::string what = r.listName() + " (" + m.format + " index " + std::to_string(r.index) + ")";
            o << "  return gleaner::elsewhereRead<" << t << ">(" << m.indexKind(false) << ", " << r.index << ", \""
              << what << "\", m_context, stream);\n}\n\n";
        }

        // A named reader whose byte form the module does not hold.
        void unavailableNamedBody(const Record& r) {
            if (m.available(r) || r.index < 0) return;
            o << cppType(r.type) << " CustomDirectReader<" << m.idOf(r.index, r.common()) << ", " << cppType(r.type)
              << ">::read(QvStreamBuf*) const {\n  gleaner::readerNotAvailable(\"" << r.name << "\");\n}\n\n";
        }

        void body(const Record& r) {
            counter = 0;  // each body numbers its readers from 1
            if (r.head == 'N') unavailableNamedBody(r);
            else if (r.head == 'X') missingBody(r);
            else if (r.kind == "pair") pairBody(r);
            else if (r.kind == "val") valueBody(r);
            else objectBody(r);
        }
    };

    // The headers a record's read body needs: its class, its base part, its fields' types and
    // the readers its forms call.
    void bodyNeeds(const Record& r, Unit& u) const {
        headersOfType(om, r.valueType(), u.system);
        if (r.head == 'X' && r.common()) u.system.insert("strake/common_readers.h");
        if (const Record* b = r.basePart() >= 0 ? side.find(r.basePart()) : nullptr) {
            u.local.insert(plan.declHeaderOf.at(b));
            headersOfType(om, b->valueType(), u.system);
        }
        for (const Field& f : r.fields) {
            headersOfType(om, f.type, u.system);
            if (f.form.kind == Form::NewObj)
                headersOfType(om, "QvSmartPtr<QvBm" + newObjectHolder(f.form).first + ">", u.system);
            formNeeds(side, plan, om, f.form, u);
            if (startsWith(f.conv, "blob(")) u.system.insert("gleaner/results.h");
        }
    }

    // ---- entry functions ----------------------------------------------------------------------

    // The entry of a row whose class reader is declared: one read, the value wrapped by its rule.
    void entry(const ReaderTables::Entry& e, Unit& u) const {
        std::ostream& s = u.text;
        if (standIn(e)) {
            s << "QvLmVariant entry" << e.index << "(const QvBmExDynamicTypeReadingContext&, QvStreamBuf*) {\n"
              << "  throw QvError_NoReadBody(" << e.index << ", \"" << e.type << "\");\n}\n";
            return;
        }
        headersOfType(om, e.valueType(), u.system);
        ResultRule rule;
        std::string why;
        if (!parseResultRule(e.result, rule, why))
            throw std::runtime_error("entries.tab: index " + std::to_string(e.index) + ": " + why);
        const std::string vt = cppType(e.valueType());
        if (e.kind != "obj")
            s << "QvLmVariant wrap" << e.index << "(" << constRef(vt) << " value) {\n  return " << encode(rule, "value")
              << ";\n}\n";
        s << "QvLmVariant entry" << e.index
          << "(const QvBmExDynamicTypeReadingContext& context, QvStreamBuf* stream) {\n"
          << "  return gleaner::readWhole(context, [&] {\n"
          << "    const " << readerType(e) << " reader(context);\n"
          << "    " << vt << " const value = reader.read(stream);\n"
          << "    return " << (e.kind == "obj" ? encode(rule, "value") : "wrap" + std::to_string(e.index) + "(value)")
          << ";\n"
          << "  });\n}\n";
    }

    // ---- one shard ----------------------------------------------------------------------------

    std::string shard(const Shard& sh) {
        Unit u;
        std::ostringstream bodies;
        Unit entries;
        u.local.insert(declHeader(side, sh));
        for (const char* h : {"gleaner/classes/framework.h", "gleaner/classes/named_readers.h",
                              "gleaner/classes/read_conversions.h", "strake/loader_readers.h"})
            u.system.insert(h);
        Body b{*this, bodies};
        std::vector<const ReaderTables::Entry*> rows;
        if (sh.file == kReaderTablesFile) {
            rows = unrecordedRows(sh);
            // The class readers of the rows whose read names the class.
            for (const auto* e : rows)
                if (!e->sdkReader() && !standIn(*e))
                    bodies << cppType(e->valueType()) << " " << readerType(*e)
                           << "::read(QvStreamBuf*) const {\n  throw " << ns << "::QvError_NoReadBody(" << e->index
                           << ", \"" << e->type << "\");\n}\n";
        }
        for (const Record* r : sh.records) {
            bodyNeeds(*r, u);
            b.body(*r);
            // The properties are looked up by the module's names.
            for (const Field& f : r->fields)
                if (!f.prop.empty()) u.local.insert(side.definition().get("property names header"));
            if (auto e = entryOf.find(r); e != entryOf.end()) rows.push_back(e->second);
        }
        for (const auto* e : rows) entry(*e, entries);
        u.system.insert(entries.system.begin(), entries.system.end());
        if (!rows.empty()) {
            u.system.insert("gleaner/reader.h");
            u.system.insert("gleaner/results.h");
        }
        const bool tables = sh.file == kReaderTablesFile;
        u.lead = {"Generated by schemagen from " + side.name + "/" + (tables ? std::string("entries.tab") : sh.file) +
                      "; do not edit.",
                  tables ? "Part " + std::to_string(sh.k + 1) + " of " + std::to_string(sh.count) +
                               " of the entry functions of the registered indices that have no read record."
                         : "Part " + std::to_string(sh.k + 1) + " of " + std::to_string(sh.count) +
                               " of the class readers of that file, and the entry functions of their indices."};
        u.text << "\n" << bodies.str();
        if (!rows.empty())
            u.text << "namespace " << ns << "::Entries {\n\n"
                   << entries.text.str() << "\n}  // namespace " << ns << "::Entries\n";
        return u.render();
    }

    // ---- the tables and headers of the whole side ---------------------------------------------

    // The module-wide list when the tables give one (it holds every name a class reader looks up:
    // checked); else the names the read records use, in the order of their first use.
    std::vector<std::string> propertyNames() const {
        if (!t.propNames.empty()) return t.propNames;
        std::vector<std::string> names;
        std::set<std::string> seen;
        for (const Record& r : side.records)
            for (const Field& f : r.fields)
                if (!f.prop.empty() && seen.insert(f.prop).second) names.push_back(f.prop);
        return names;
    }

    std::string propertyNamesHeader() const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/propnames.txt; do not edit.",
                  "The module-wide property names that the class readers look properties up by."};
        u.once = true;
        u.system.insert("strake/qvstring.h");
        u.system.insert("cstddef");
        const std::vector<std::string> names = propertyNames();
        u.text << "\nnamespace " << ns << "::PropertyNames {\n\n";
        for (const auto& n : names) u.text << "extern const QvString " << n << ";\n";
        u.text << "\n// Every name, in construction order.\ninline constexpr size_t kCount = " << names.size()
               << ";\nextern const QvString* const kAll[kCount];\n\n}  // namespace " << ns << "::PropertyNames\n";
        return u.render();
    }

    // One constant per name, defined in list order in one source, so that they are constructed in
    // that order and destroyed in reverse.
    std::string propertyNamesSource() const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/propnames.txt; do not edit."};
        u.local.insert(side.definition().get("property names header"));
        const std::vector<std::string> names = propertyNames();
        u.text << "\nnamespace " << ns << "::PropertyNames {\n\n";
        for (const auto& n : names) u.text << "const QvString " << n << "(u\"" << n << "\");\n";
        u.text << "\nconst QvString* const kAll[kCount] = {\n";
        for (const auto& n : names) u.text << "    &" << n << ",\n";
        u.text << "};\n\n}  // namespace " << ns << "::PropertyNames\n";
        return u.render();
    }

    std::string registration() const {
        Unit u;
        u.lead = {
            "Generated by schemagen from " + side.name + "/compose.tab, thunks.tab and factories.tab; do not edit.",
            "Registers the compose-for-load callbacks in table order, then the reader factories by",
            "ascending index; removes the same sets again. Installs the platform reader of an sdk row",
            "whose class the read records name as read elsewhere."};
        u.system.insert("gleaner/registration.h");
        u.system.insert("strake/compose_for_load.h");
        std::ostream& s = u.text;
        s << "\nnamespace " << ns << "::Entries {\n";
        for (const auto& f : t.factories)
            s << "QvLmVariant entry" << f.index << "(const QvBmExDynamicTypeReadingContext&, QvStreamBuf*);\n";
        s << "}  // namespace " << ns << "::Entries\n\n";
        for (const auto& row : t.entries) {
            const ReaderTables::Entry* e = &row;
            const Record* r = recordOf(row);
            if (!r || !e->sdkReader() || r->head == 'N') continue;
            u.system.insert("gleaner/classes/named_readers.h");
            u.system.insert("strake/loader_readers.h");
            headersOfType(om, e->valueType(), u.system);
            const std::string vt = cppType(e->valueType()), fn = "platformRead" + std::to_string(e->index);
            s << "namespace {\n"
              << vt << " " << fn << "(const QvBmExDynamicTypeReadingContext& context, QvStreamBuf* stream) {\n"
              << "  return " << e->sdkReaderName() << "(context).read(stream);\n}\n"
              << "const bool kInstalled" << e->index << " = (gleaner::setElsewhereReader<" << vt << ">("
              << indexKind(false) << ", " << e->index << ", &" << fn << "), true);\n}  // namespace\n\n";
        }
        s << "namespace " << ns << "::Internals {\n\n"
          << "// The thunks pass the object on unchecked and uncounted, as the class each function takes\n"
          << "// (the object is of that class; nothing here tests it).\n";
        for (const auto& th : t.thunks) {
            s << "void " << th.name << "(QvBmObject* object, const QvBmExDynamicTypeReadingContext& context) {\n";
            for (const auto& c : th.calls)
                s << "  ::" << c.function << "(reinterpret_cast<" << c.cls << "*>(object), context);\n";
            s << "}\n";
        }
        // Plain tables walked by loops: one row per registration, in registration order.
        s << "\nnamespace {\n\nusing ComposeFunction = void (*)(QvBmObject*, const QvBmExDynamicTypeReadingContext&);\n"
             "using EntryFunction = QvLmVariant (*)(const QvBmExDynamicTypeReadingContext&, QvStreamBuf*);\n"
             "struct ComposeRow {\n  uint32_t index;\n  ComposeFunction callback;\n};\n"
             "struct ReaderRow {\n  uint32_t index;\n  EntryFunction entry;\n};\n\n";
        std::ostringstream callbacks, indices, readers;
        size_t callbackCount = 0;
        for (const auto& row : t.compose)
            for (const auto& th : row.thunks) {
                callbacks << "    {" << row.index << "u, &" << th << "},\n";
                ++callbackCount;
            }
        for (const auto& row : t.compose) indices << "    " << row.index << "u,\n";
        for (const auto& f : t.factories) readers << "    {" << f.index << "u, &Entries::entry" << f.index << "},\n";
        s << constTable("ComposeRow kComposeCallbacks", callbacks.str(), callbackCount)
          << "constexpr size_t kComposeCallbackCount = " << callbackCount << ";\n\n"
          << "// One removal per index, in the order of the callbacks.\n"
          << constTable("uint32_t kComposeIndices", indices.str(), t.compose.size())
          << "constexpr size_t kComposeIndexCount = " << t.compose.size() << ";\n\n"
          << constTable("ReaderRow kReaders", readers.str(), t.factories.size())
          << "constexpr size_t kReaderCount = " << t.factories.size() << ";\n\n}  // namespace\n\n"
          << "void registerReaders(QvBm::Format::ClassesContainer* c) {\n"
             "  for (size_t i = 0; i < kComposeCallbackCount; ++i)\n"
             "    c->addComposeForLoad(kComposeCallbacks[i].index,\n"
             "                         "
             "QvBm::Format::ClassesContainer::ComposeForLoad(kComposeCallbacks[i].callback));\n"
             "  for (size_t i = 0; i < kReaderCount; ++i)\n"
             "    c->addReadersFactory(kReaders[i].index, "
             "QvBm::Format::ClassesContainer::ReadersFactory(kReaders[i].entry));\n"
             "}\n\nvoid unregisterReaders(QvBm::Format::ClassesContainer* c) {\n"
             "  for (size_t i = 0; i < kComposeIndexCount; ++i) c->removeComposeForLoad(kComposeIndices[i]);\n"
             "  for (size_t i = 0; i < kReaderCount; ++i) c->removeReadersFactory(kReaders[i].index);\n"
             "}\n\n}  // namespace "
          << ns << "::Internals\n";
        return u.render();
    }

    std::string umbrella() const {
        Unit u;
        u.lead = {"Generated by schemagen from the " + side.name + " schema files; do not edit.",
                  "Every class reader that the read records give, for code that uses many of them; generated",
                  "code includes the headers of what it names instead, and all code the headers of the classes",
                  "it uses (" + classHeader(side, "<index>") + " for class <index>)."};
        u.once = true;
        for (const char* h :
             {"gleaner/classes/framework.h", "gleaner/classes/named_readers.h", "gleaner/classes/read_conversions.h"})
            u.system.insert(h);
        for (const Shard& s : plan.shards)
            if (s.file != kReaderTablesFile) u.local.insert(declHeader(side, s));
        return u.render();
    }

    std::string entriesHeader() const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/entries.tab; do not edit.",
                  "The reader entry functions, and the class readers of the indices without a read record."};
        u.once = true;
        for (const char* h : {"gleaner/reader.h", "strake/loader_readers.h"}) u.system.insert(h);
        platformHeaders(u);
        for (const Shard& s : plan.shards)
            if (s.file == kReaderTablesFile) u.local.insert(declHeader(side, s));
        u.text << "\nnamespace " << ns << "::Entries {\n\n";
        for (const auto& e : t.entries)
            u.text << "QvLmVariant entry" << e.index << "(const QvBmExDynamicTypeReadingContext&, QvStreamBuf*);\n";
        u.text << "\n// The result variant of each index whose value is not an object.\n";
        for (const auto& e : t.entries)
            if (e.kind != "obj") {
                declarationsOfType(om, e.valueType(), u.declared);
                u.text << "QvLmVariant wrap" << e.index << "(" << constRef(cppType(e.valueType())) << " value);\n";
            }
        u.text << "\n}  // namespace " << ns << "::Entries\n";
        return u.render();
    }

    // ---- what cannot read yet ------------------------------------------------------------

    // An X record that no reader stands behind: not a common class reader (the platform's stand-in
    // of the common readers module reads it), nor an sdk row's class, whose platform reader is
    // installed for it.
    bool readsNowhere(const Record& r) const {
        if (r.head != 'X' || r.common()) return false;
        auto it = entryOf.find(&r);
        return !(it != entryOf.end() && it->second->sdkReader());
    }

    // The first reader that a read through r reaches and that has no body here (r itself, its base
    // part's or a member's), named as the not-built error names it; empty when every one has a body.
    std::string blocker(const Record& r) {
        auto memo = blockerMemo.find(&r);
        if (memo != blockerMemo.end()) return memo->second;
        if (!blockerVisiting.insert(&r).second) return {};  // a cycle reaches nothing new
        std::string b;
        if (r.head == 'N') b = available(r) ? "" : r.name;
        else if (readsNowhere(r))
            b = r.listName() + " (" + (r.common() ? std::string("common") : format) + " index " +
                std::to_string(r.index) + ")";
        else if (r.head != 'X') {
            if (const Record* base = r.basePart() >= 0 ? side.find(r.basePart()) : nullptr) b = blocker(*base);
            for (size_t i = 0; b.empty() && i < r.fields.size(); ++i) b = blocker(r.fields[i].form);
        }
        blockerVisiting.erase(&r);
        return blockerMemo[&r] = b;
    }
    std::string blocker(const Form& f) {
        const Record* r = f.kind == Form::Named   ? side.named(f.name)
                          : f.kind == Form::Class ? side.find(f.index)
                                                  : nullptr;
        if (r) return blocker(*r);
        for (const Form& k : f.kids)
            if (std::string b = blocker(k); !b.empty()) return b;
        return {};
    }
    std::map<const Record*, std::string> blockerMemo;
    std::set<const Record*> blockerVisiting;

    // The registered indices whose read cannot complete: no record and no platform reader, or a
    // read that reaches a reader without a body.
    std::vector<Unbuilt> unbuilt() {
        std::vector<Unbuilt> out;
        for (const auto& e : t.entries) {
            const Record* r = recordOf(e);
            std::string b;
            if (!r) b = e.sdkReader() ? "" : e.type + " (" + format + " index " + std::to_string(e.index) + ")";
            else b = blocker(*r);
            if (!b.empty()) out.push_back({e.index, b});
        }
        return out;
    }
};

}  // namespace

void emitReadModule(const Model& model, const ObjectModel& om, const Side& side, const ShardCounts& shards, Output& out,
                    std::vector<Unbuilt>& unbuilt) {
    const ShardPlan plan = planShards(side, shards);
    ReadModule m(model, om, side, plan);
    for (const Shard& s : plan.shards) {
        out.write(declHeader(side, s), m.declarations(s));
        out.write(shardSource(side, s), m.shard(s));
    }
    emitClassHeaders(side, plan, out);
    const std::string stem = side.definition().get("stem");
    out.write(side.definition().get("property names header"), m.propertyNamesHeader());
    // The registration and the property names, which the module's frame uses.
    out.write(stem + "_propnames.cpp", m.propertyNamesSource());
    out.write(stem + "_registration.cpp", m.registration(), "entries");
    out.write(side.definition().get("umbrella header"), m.umbrella());
    out.write(side.definition().get("entries header"), m.entriesHeader());
    // What only the tests' sweep uses: per record file the probes of its object classes.
    for (const auto& file : recordFiles(side)) {
        std::vector<const Record*> records;
        for (const Shard& s : plan.shards)
            if (s.file == file) records.insert(records.end(), s.records.begin(), s.records.end());
        Unit u;
        const std::string probes = readProbes(om, side, records, u.system);
        if (probes.empty()) continue;
        u.lead = {"Generated by schemagen from " + side.name + "/" + file + "; do not edit.",
                  "The probes of the read sweep of the tests: what each object of that file's classes holds."};
        u.local.insert("sweep_probe.h");
        u.text << "\nnamespace gleaner::sweep {\n\n" << probes << "\n}  // namespace gleaner::sweep\n";
        out.write(sweepSource(side, file), u.render(), "sweep");
    }
    out.write(stem + "_streams.tab", readStreamTable(model, om, side), "sweep");
    out.write(stem + "_probes.cpp", readProbeTable(side), "sweep");
    unbuilt = m.unbuilt();
}

}  // namespace schemagen
