// The checker of one side's forms: the validator's common checks call it for every field; each
// direction has its own (validate_write.cpp, validate_read.cpp), with one case per form.
#pragma once

#include "model.h"

#include <memory>
#include <string>
#include <vector>

namespace schemagen {

struct Checker {
    const Side& side;
    const Catalogue& platform;
    std::vector<std::string>& errors;
    const Record* rec = nullptr;
    const Field* field = nullptr;

    Checker(const Side& s, const Catalogue& c, std::vector<std::string>& e) : side(s), platform(c), errors(e) {}
    virtual ~Checker() = default;

    void err(const std::string& m);
    // The field's value comes from (or goes to) a property alone.
    bool propertySource() const;
    // The field is an unused-storage member without =V, whose disposition is resolved at once.
    bool resolvedMember() const;
    // A fixed length on a collection of type t (container cont): a std::array of that length or a
    // QvArray; `otherwise` is said of any other collection.
    void checkFixedLength(const Form& f, const std::string& t, const std::string& cont, const std::string& otherwise);
    // The named writer or reader a form names; reported when the side has none.
    const Record* namedRecord(const Form& f, const char* what);
    // The field's form against its type, then the form a property source needs.
    void checkTop(const Field& f);
    // Form f as the writer or reader of a value of type t (an element when not top).
    virtual void check(const Form& f, const std::string& t, bool top) = 0;
};

// A read side's storage conversion blob(T,N): the struct type T and its byte count N.
bool storageBlob(const std::string& conv, std::string& type, int& bytes);

std::unique_ptr<Checker> writeChecker(const Side& side, const Catalogue& platform, std::vector<std::string>& errors);
std::unique_ptr<Checker> readChecker(const Side& side, const Catalogue& platform, std::vector<std::string>& errors);

}  // namespace schemagen
