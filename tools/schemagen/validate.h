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
    // The field's form against its type, then the form a property source needs.
    void checkTop(const Field& f);
    // Form f as the writer or reader of a value of type t (an element when not top).
    virtual void check(const Form& f, const std::string& t, bool top) = 0;
};

std::unique_ptr<Checker> writeChecker(const Side& side, const Catalogue& platform, std::vector<std::string>& errors);
std::unique_ptr<Checker> readChecker(const Side& side, const Catalogue& platform, std::vector<std::string>& errors);

}  // namespace schemagen
