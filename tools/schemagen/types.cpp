// Type-text helpers and the record lookups of the model.
#include "model.h"

#include <cctype>

namespace schemagen {

// Reads type text and answers the lookups that the records of a side need. normType and
// splitTemplate break a type into evenly spelled pieces, and elementType builds on them. A
// record's value type follows from its kind, while buildIndex files the position of each record in
// maps that find and named then consult. It must run again after the records change, since the
// maps hold positions and not the records themselves.
std::string normType(const std::string& t) {
    // One blank after each comma, none elsewhere around brackets: the tables spell types alike
    // but not always with the same blanks.
    std::string o;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (std::isspace((unsigned char)c)) {
            if (!o.empty() && o.back() != ' ' && o.back() != '<' && o.back() != ',') o += ' ';
            continue;
        }
        // A blank already written before '>' is taken back here, so "A<x >" gives "A<x>".
        if (c == '>' && !o.empty() && o.back() == ' ') o.pop_back();
        if (c == ',') {
            if (!o.empty() && o.back() == ' ') o.pop_back();
            o += ", ";
            while (i + 1 < t.size() && std::isspace((unsigned char)t[i + 1])) ++i;
            continue;
        }
        o += c;
    }
    while (!o.empty() && o.back() == ' ') o.pop_back();
    while (!o.empty() && o.front() == ' ') o.erase(o.begin());
    return o;
}

bool splitTemplate(const std::string& t, std::string& head, std::vector<std::string>& args) {
    auto lt = t.find('<');
    if (lt == std::string::npos || t.back() != '>') return false;
    head = t.substr(0, lt);
    args.clear();
    int depth = 0;
    size_t b = lt + 1;
    for (size_t i = lt + 1; i + 1 < t.size(); ++i) {
        // Commas inside nested brackets do not split: "std::map<a, std::pair<b, c>>" gives two
        // arguments.
        if (t[i] == '<') ++depth;
        else if (t[i] == '>') --depth;
        else if (t[i] == ',' && depth == 0) {
            args.push_back(normType(t.substr(b, i - b)));
            b = i + 1;
        }
    }
    args.push_back(normType(t.substr(b, t.size() - 1 - b)));
    return true;
}

bool elementType(const std::string& t, std::string& elem, std::string& container) {
    std::string head;
    std::vector<std::string> args;
    if (!splitTemplate(t, head, args)) return false;
    container = head;
    if (head == "QvArray" || head == "std::set" || head == "std::array") {
        elem = args[0];
        return true;
    }
    if (head == "std::map" && args.size() >= 2) {
        // A map needs both its key and its value type; with fewer arguments the result is false.
        elem = "std::pair<" + args[0] + ", " + args[1] + ">";
        return true;
    }
    return false;
}

std::string Record::valueType() const {
    // An object is held by smart pointer and a value directly: the name "Line" gives
    // "QvSmartPtr<QvBmLine>" for "obj" and "QvBmLine" for "val". Other kinds give their own type
    // text.
    if (kind == "obj") return "QvSmartPtr<QvBm" + name + ">";
    if (kind == "val") return "QvBm" + name;
    return type;
}

std::string Record::listName() const {
    if (kind == "pair") return type;
    return name;
}

void Side::buildIndex() {
    // Clearing first lets the index be built any number of times without stale positions.
    byIndex.clear();
    namedByWriter.clear();
    namedByIndex.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        // Named records stay out of byIndex, so find does not return one even when it shares its
        // index with a class.
        if (r.head == 'N') {
            // emplace keeps the entry already there, so of two records with one name or index the
            // first wins.
            namedByWriter.emplace(r.name, i);
            namedByIndex.emplace(r.index, i);
        } else {
            byIndex.emplace(r.index, i);
        }
    }
}

const Record* Side::find(int index) const {
    auto it = byIndex.find(index);
    // The result points into `records` and holds until that container changes; an unknown index
    // gives null.
    return it == byIndex.end() ? nullptr : &records[it->second];
}

const Record* Side::named(const std::string& writer) const {
    auto it = namedByWriter.find(writer);
    return it == namedByWriter.end() ? nullptr : &records[it->second];
}

}  // namespace schemagen
