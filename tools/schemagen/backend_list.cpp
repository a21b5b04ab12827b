// Backend that emits the canonical listing: one tab-separated line per field of every class.
#include "backends.h"

#include <ostream>

namespace schemagen {

void emitList(const Side& side, std::ostream& out) {
    for (const Record& r : side.records) {
        if (!r.transcribed()) continue;
        const std::string lead = std::to_string(r.index) + "\t" + r.listName() + "\t";
        if (r.base >= 0) out << lead << "base\t-\t#" << r.base << "\n";
        if (r.attrs.count("namedbase")) out << lead << "base\t-\t" << r.attrs.at("namedbase") << "\n";
        if (r.attrs.count("commonbase")) out << lead << "base\t-\t#c" << r.attrs.at("commonbase") << "\n";
        if (r.fields.empty()) out << lead << "0\t-\t-\n";
        for (const Field& f : r.fields) {
            std::string src = !f.member.empty()   ? f.member
                              : !f.getter.empty() ? f.getter
                              : !f.prop.empty()   ? "\"" + f.prop + "\""
                                                  : f.source;
            out << lead << f.pos << "\t" << src << "\t" << f.form.text << "\n";
        }
    }
}

}  // namespace schemagen
