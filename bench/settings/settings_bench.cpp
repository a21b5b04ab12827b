// Reads generated settings files through Partsmith's own loaders and prints the time each read
// takes, the median of the runs: so that a reading that is not linear in the file's size shows.
//
//   settings_bench [--repeat N] [--lines N] [--sizes MB,...] [--keep FOLDER] [case...]
//
// Cases, each named by its shape (a case given on the command line runs every case whose name
// begins with it):
//  - lines-mapping-*, lines-parameters-*, lines-targets-ascii: files of 100,000 lines (--lines)
//    of many short entries: a family mapping and a parameter settings file, each in ASCII, in
//    Japanese (UTF-8) and in windows-1252 (declared), and a targets file;
//  - parts-mapped, parts-misread-utf8, parts-misread-eucjp: a family mapping of as many lines,
//    each of its parts then asked for as a link file names it ("Débit 1", "送風機 1", ...): one in
//    windows-1252, which it declares, each part mapped; one in UTF-8 that declares ISO-8859-1 and
//    one in EUC-JP that declares Shift_JIS, each part's names then read otherwise and found in the
//    reading that tells them, as a run whose mapping maps none of the link file's parts does;
//  - piece-<encoding>-<kind>-<long|short>-<MB>: a family mapping of MB mebibytes (--sizes, 1 and
//    4 by default) whose bulk is "RÉSUMÉ : " over and over (its blank a no-break space, as French
//    writes it before a colon), beside one "é" in a part's name, in one long piece (kind: a
//    comment, an element's text, an attribute's value or a CDATA section) or in as many short ones
//    of the same kind; <encoding> "1252" declares windows-1252, which writes each of them, and
//    "undeclared" declares none, so that the file is refused as UTF-8 at its first "É" and the
//    hints of what it is in read it all;
//  - gb2312-<gbk|utf8>-<kind>-<long|short>-<MB>: the same of "風機盤管 : " of GBK
//    and of "机房 : " of UTF-8, in a comment or an attribute's value, in a file that declares GB2312,
//    which reads neither: it is refused at the first hanzi, and the hints read it all as Chinese;
//  - gbk-utf8-<kind>-<long|short>-<MB>: the same of "机房 : " of UTF-8 in a file that declares GBK,
//    which reads it whole as other hanzi, so that it is checked as UTF-8 and the two weighed, and
//    gbk-gbk-<kind>-<long|short>-<MB> of "風機盤管 : " of GBK, an honest file of that declaration;
//    gbk-honest-<word|common>-<kind>-<long|short>-<MB>, honest files of GBK whose bytes UTF-8 reads
//    whole too, "Fan前 : " (a word whose UTF-8, "Fanǰ", tells nothing) and "系统 : " ("ϵͳ"), each
//    weighed against UTF-8 to its end and told nothing;
//  - piece-mixed-<kind>-<long|short>-<MB>, piece-utf8-then-1252-<kind>-<long|short>-<MB>: the
//    same of values that mix UTF-8 with windows-1252 within themselves ("Débit_débit : ", its first
//    "é" of UTF-8; "Débit : " of UTF-8 and one byte of windows-1252 at the end of each piece), in a
//    comment or an attribute's value, in a file that names no encoding.
// Each line prints the case, its size, the median time, and the time per MebiByte: a reading in
// linear time takes as long per MebiByte at 4 as at 1.
//
// Under callgrind, the reads alone are counted with --toggle-collect='*ReadOnce*'.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "partsmith/PartsmithMapping.h"
#include "partsmith/PartsmithParametersSetting.h"
#include "partsmith/PartsmithTargets.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Mapping, Parameters, Targets, PartsMapped, PartsMisread };

// A file made only when its case runs.
struct Case {
    std::string name;
    Kind kind;
    std::function<std::string()> xml;
    int parts = 0;        // of the parts cases, how many parts the file holds
    std::string named{};  // and the name of each as the link file writes it, before its number
};

// The windows-1252 bytes of "Café" and "RÉSUMÉ : ".
constexpr const char* kCafe1252 = "Caf\xe9";
constexpr const char* kResume1252 = "R\xc9SUM\xc9\xa0: ";
// The EUC-JP bytes of "送風機".
constexpr const char* kBlowerEucJp = "\xc1\xf7\xc9\xf7\xb5\xa1";

std::string Declaration(const std::string& encoding) {
    return encoding.empty() ? "<?xml version=\"1.0\"?>\n" : "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
}

// A GUID of its own for each number.
std::string GuidOf(int i) {
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08x-1a3b-4c5d-8e7f-%012x", i, i * 7919);
    return guid;
}

// A family mapping of about `lines` lines, each part's names in the language of `word`.
std::string MappingLines(int lines, const std::string& encoding, const std::string& word) {
    std::string xml = Declaration(encoding) + "<Root>\n  <PartsMappings>\n    <BunruiGroup Name=\"HVAC\">\n";
    for (int i = 0; i * 5 + 6 < lines; ++i) {
        const std::string n = std::to_string(i);
        xml += "      <Part Name=\"" + word + " " + n + "\" Mirrored=\"false\">\n";
        xml += "        <Model Name=\"{default}\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"" + word + " " + n +
               "\" TypeName=\"T" + n + "\">\n";
        xml += "          <InstanceParameter Name=\"Mark\">" + word + "-" + n + "</InstanceParameter>\n";
        xml += "        </Model>\n      </Part>\n";
    }
    return xml + "    </BunruiGroup>\n  </PartsMappings>\n</Root>\n";
}

// How many parts MappingLines writes.
int MappingParts(int lines) { return std::max(0, (lines - 2) / 5); }

// A parameter settings file of about `lines` lines, each key in the language of `word`.
std::string ParameterLines(int lines, const std::string& encoding, const std::string& word) {
    std::string xml = Declaration(encoding) + "<Root>\n  <Header>\n    <Prefix>false</Prefix>\n  </Header>\n"
                                              "  <ParameterSettings>\n";
    for (int i = 0; i * 4 + 8 < lines; ++i) {
        xml += "    <ParameterSetting Key=\"Parts." + word + std::to_string(i) + "\">\n";
        xml += "      <Group>None</Group>\n      <Guid>" + GuidOf(i) + "</Guid>\n    </ParameterSetting>\n";
    }
    return xml + "  </ParameterSettings>\n</Root>\n";
}

std::string TargetLines(int lines) {
    std::string xml = Declaration("utf-8") + "<Targets>\n";
    for (int i = 0; i + 3 < lines; ++i) xml += "  <Family PartsGuid=\"" + GuidOf(i) + "\"/>\n";
    return xml + "</Targets>\n";
}

// A family mapping of about `bytes` bytes, nearly all `resume` ("RÉSUMÉ : ") in one piece of
// `kind` or in short pieces of it, `tail` at the end of each, and one part named `part`.
std::string MappingPieces(size_t bytes, const std::string& encoding, const std::string& kind, bool one,
                          const std::string& resume = kResume1252, const std::string& tail = {},
                          const std::string& part = kCafe1252) {
    constexpr size_t kShort = 8;  // "RÉSUMÉ : " in each short piece
    const std::string head = Declaration(encoding) + "<Root>\n  <PartsMappings>\n";
    std::string body;
    for (size_t piece = 0; head.size() + body.size() < bytes; ++piece) {
        std::string words;
        const size_t many = one ? (bytes - head.size()) / resume.size() + 1 : kShort;
        for (size_t k = 0; k < many; ++k) words += resume;
        words += tail;
        const std::string n = std::to_string(piece);
        if (kind == "comment") body += "    <!-- " + words + "-->\n";
        else if (kind == "text") body += "    <Note>" + words + "</Note>\n";
        else if (kind == "attribute") body += "    <Note Text=\"" + words + "\"/>\n";
        else body += "    <Note><![CDATA[" + words + "]]></Note>\n";
    }
    return head + body + "    <BunruiGroup Name=\"HVAC\">\n      <Part Name=\"" + part +
           "\"><Model Name=\"{default}\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"/></Part>\n"
           "    </BunruiGroup>\n  </PartsMappings>\n</Root>\n";
}

// The cases `prefix`-<kind>-<long|short>-<MB>: a family mapping of MappingPieces for each kind of
// piece, in one long piece and in short ones, of each size.
void AddPieces(std::vector<Case>& cases, const std::string& prefix, std::initializer_list<const char*> kinds,
               const std::vector<double>& sizes, const std::string& encoding,
               const std::string& resume = kResume1252, const std::string& tail = {},
               const std::string& part = kCafe1252) {
    for (const std::string kind : kinds)
        for (bool one : {true, false})
            for (double mb : sizes) {
                char size[32];
                std::snprintf(size, sizeof size, "%g", mb);
                cases.push_back({prefix + "-" + kind + (one ? "-long-" : "-short-") + size, Kind::Mapping, [=] {
                                     return MappingPieces(static_cast<size_t>(mb * 1024 * 1024), encoding, kind, one,
                                                          resume, tail, part);
                                 }});
            }
}

std::vector<Case> Cases(int lines, const std::vector<double>& sizes) {
    // "送風機" (a blower) in UTF-8, and "Débit" in windows-1252.
    const std::string japanese = "\xe9\x80\x81\xe9\xa2\xa8\xe6\xa9\x9f", french = std::string("D\xe9") + "bit";
    std::vector<Case> cases = {
        {"lines-mapping-ascii", Kind::Mapping, [=] { return MappingLines(lines, "utf-8", "Fan"); }},
        {"lines-mapping-japanese", Kind::Mapping, [=] { return MappingLines(lines, "utf-8", japanese); }},
        {"lines-mapping-1252", Kind::Mapping, [=] { return MappingLines(lines, "windows-1252", french); }},
        {"lines-parameters-ascii", Kind::Parameters, [=] { return ParameterLines(lines, "utf-8", "Flow"); }},
        {"lines-parameters-japanese", Kind::Parameters, [=] { return ParameterLines(lines, "utf-8", japanese); }},
        {"lines-parameters-1252", Kind::Parameters, [=] { return ParameterLines(lines, "windows-1252", french); }},
        {"lines-targets-ascii", Kind::Targets, [=] { return TargetLines(lines); }},
        {"parts-mapped", Kind::PartsMapped, [=] { return MappingLines(lines, "windows-1252", french); },
         MappingParts(lines), "D\u00e9bit"},
        {"parts-misread-utf8", Kind::PartsMisread, [=] { return MappingLines(lines, "ISO-8859-1", "D\u00e9bit"); },
         MappingParts(lines), "D\u00e9bit"},
        {"parts-misread-eucjp", Kind::PartsMisread, [=] { return MappingLines(lines, "Shift_JIS", kBlowerEucJp); },
         MappingParts(lines), "\u9001\u98a8\u6a5f"},
    };
    // Values that mix UTF-8 with windows-1252 within themselves, in a file that names no encoding:
    // "Débit_débit : " over and over, its first "é" of UTF-8 ("mixed"), or "Débit : " of UTF-8 with
    // one byte of windows-1252 at the end of each piece ("utf8-then-1252").
    for (const std::string shape : {"mixed", "utf8-then-1252"}) {
        const bool mixed = shape == "mixed";
        AddPieces(cases, "piece-" + shape, {"comment", "attribute"}, sizes, "",
                  mixed ? "D\xc3\xa9"
                          "bit_d\xe9"
                          "bit : "
                        : "D\xc3\xa9"
                          "bit : ",
                  mixed ? "" : "\xe9");
    }
    // Chinese under a declaration of GB2312 that does not read it, so that the file is refused at its
    // first character and the hints of what it is in read it all: "風機盤管 : " of GBK, which GB18030
    // reads and which is weighed as Chinese, and "机房 : " of UTF-8, which UTF-8 reads best.
    for (const std::string written : {"gbk", "utf8"}) {
        const std::string words = written == "gbk" ? "\xef\x4c\x99\x43\xb1\x50\xb9\xdc : " : "\xe6\x9c\xba\xe6\x88\xbf : ";
        AddPieces(cases, "gb2312-" + written, {"comment", "attribute"}, sizes, "GB2312", words, {}, words);
    }
    // "机房 : " of UTF-8 under a declaration of GBK, which reads it whole as other hanzi: the file is
    // read in full, checked as UTF-8, and the two readings weighed, to say which it is in; and
    // "風機盤管 : " of GBK under its own declaration, an honest file, which is read and checked alone.
    AddPieces(cases, "gbk-utf8", {"comment", "attribute"}, sizes, "GBK", "\xe6\x9c\xba\xe6\x88\xbf : ", {},
              "\xe6\x9c\xba\xe6\x88\xbf : ");
    AddPieces(cases, "gbk-gbk", {"comment", "attribute"}, sizes, "GBK", "\xef\x4c\x99\x43\xb1\x50\xb9\xdc : ", {},
              "\xef\x4c\x99\x43\xb1\x50\xb9\xdc : ");
    // Honest files of GBK that UTF-8 reads whole too: "Fan前 : " and "系统 : ".
    for (const std::string shape : {"word", "common"}) {
        const std::string words = shape == "word" ? "Fan\xc7\xb0 : " : "\xcf\xb5\xcd\xb3 : ";
        AddPieces(cases, "gbk-honest-" + shape, {"comment", "attribute"}, sizes, "GBK", words, {}, words);
    }
    for (const std::string encoding : {"1252", "undeclared"})
        AddPieces(cases, "piece-" + encoding, {"comment", "text", "attribute", "cdata"}, sizes,
                  encoding == "1252" ? "windows-1252" : "");
    return cases;
}

// One read of the file through the program's loader; the notices counted, not logged. Kept out of
// line, so that callgrind can count it alone.
__attribute__((noinline)) size_t ReadOnce(const Case& c, const std::string& path) {
    const Kind kind = c.kind;
    size_t notices = 0;
    const frontends::Notice count = [&](const std::string&) { ++notices; };
    switch (kind) {
    case Kind::Mapping: {
        partsmith::PartsmithMapping mapping;
        (void)mapping.OpenXMLFile(path, count);
        return notices + mapping.partsDictionary.size();
    }
    case Kind::Parameters: {
        partsmith::PartsmithParametersSetting parameters;
        (void)parameters.Load(path, count);
        return notices + parameters.parameterSettings.size();
    }
    case Kind::Targets: {
        partsmith::PartsmithTargets targets;
        (void)targets.Load(path, count);
        return notices + targets.Guids().size();
    }
    case Kind::PartsMapped:
    case Kind::PartsMisread: {
        partsmith::PartsmithMapping mapping;
        (void)mapping.OpenXMLFile(path, count);
        // Each part as the link file names it, in UTF-8.
        size_t found = 0;
        for (int i = 0; i < c.parts; ++i) {
            const std::string part = c.named + " " + std::to_string(i);
            found += kind == Kind::PartsMapped ? mapping.GetPartsMappingItem("HVAC", part, false) != nullptr
                                               : mapping.MisreadPartOf("HVAC", part, false).has_value();
        }
        return notices + found;
    }
    }
    return notices;
}

std::vector<double> Numbers(const std::string& list) {
    std::vector<double> numbers;
    for (size_t from = 0; from <= list.size();) {
        const size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from) numbers.push_back(std::atof(list.substr(from, comma - from).c_str()));
        from = comma + 1;
    }
    return numbers;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3, lines = 100000;
    std::vector<double> sizes = {1, 4};
    std::vector<std::string> only;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--lines" && i + 1 < argc) lines = std::max(10, std::atoi(argv[++i]));
        else if (a == "--sizes" && i + 1 < argc) sizes = Numbers(argv[++i]);
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (a.starts_with("-")) {
            std::fprintf(stderr,
                         "usage: settings_bench [--repeat N] [--lines N] [--sizes MB,...] [--keep FOLDER] [case...]\n");
            return 2;
        } else only.push_back(a);
    }
    const fs::path folder =
        keep.empty() ? fs::temp_directory_path() / ("settings_bench." + std::to_string(::getpid())) : fs::path(keep);
    fs::create_directories(folder);
    std::printf("%-40s %10s %10s %10s\n", "case", "MiB", "seconds", "s/MiB");
    for (const Case& c : Cases(lines, sizes)) {
        if (!only.empty() &&
            std::none_of(only.begin(), only.end(), [&](const std::string& o) { return c.name.starts_with(o); }))
            continue;
        const std::string path = (folder / (c.name + ".xml")).string();
        const std::string xml = c.xml();
        std::ofstream(path, std::ios::binary) << xml;
        std::vector<double> times;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            (void)ReadOnce(c, path);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        const double mib = static_cast<double>(xml.size()) / (1024 * 1024), median = times[times.size() / 2];
        std::printf("%-40s %10.2f %10.4f %10.4f\n", c.name.c_str(), mib, median, median / mib);
        std::fflush(stdout);
    }
    if (keep.empty()) fs::remove_all(folder);
    return 0;
}
