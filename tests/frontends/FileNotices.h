// What reading one settings file gives a user, for tables of files and what each must say.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Encoded.h"
#include "TempDir.h"
#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Math.h"

namespace fetest {

// What a refusal of a byte that is not UTF-8 adds for a file that names no encoding, whose value
// windows-1252 reads as `reading`.
inline std::string NamesNoEncoding(std::string_view reading) {
    return "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
           "encoding=\"windows-1252\"?> (\"" +
           std::string(reading) + "\")";
}

// What reading one file gives a user: the error that stops it, raised or returned, and one
// notice for each part of it that is passed over. The temporary folder is left out of the
// notices, which name the file. A load gives the reader's Failure(), no error when it loads.
struct Said {
    std::string error;  // empty: the file loads
    std::vector<std::string> notices;
};

// A reader's load as the tables read with it: its Failure(), or no error when the file loads.
template <typename Reader, auto load = &Reader::Load>
kelvane::Error LoadWith(const std::string& file, const frontends::Notice& notice) {
    Reader reader;
    return (reader.*load)(file, notice) ? kelvane::Error() : reader.Failure();
}

template <typename Load>
Said Read(const std::string& xml, Load&& load) {
    TempDir dir;
    std::string file = dir.Write("f.xml", xml);
    Said said;
    auto notice = [&](const std::string& text) {
        std::string line = text;
        if (line.starts_with(dir.path() + "/")) line.erase(0, dir.path().size() + 1);
        said.notices.push_back(line);
    };
    try {
        if (kelvane::Error e = load(file, notice)) said.error = e.Text().empty() ? "(no reason)" : e.Text();
    } catch (const kelvane::RaisedError& e) {
        said.error = std::string("raised: ") + e.what();
    }
    return said;
}

// A reader's Failure() is the reason of its last load alone: `load` (reader, file) of the file
// `good` after one of a file that is not XML, or that is missing, gives no error.
template <typename Reader, typename Load>
void ExpectFailureOfTheLastLoadAlone(Reader reader, Load load, const std::string& good, const char* name) {
    TempDir dir;
    for (const std::string& bad : {dir.Write("bad.xml", "<r>"), dir / "missing.xml"}) {
        EXPECT_FALSE(load(reader, bad)) << name << ": " << bad;
        EXPECT_NE(reader.Failure().Text(), "") << name << ": " << bad;
        EXPECT_TRUE(load(reader, good)) << name << ": " << bad;
        EXPECT_FALSE(reader.Failure()) << name << ": " << bad << ": " << reader.Failure().Text();
    }
}

struct SaidCase {
    const char* name;
    std::string xml;
    Said said;
};

void ExpectSaid(const std::vector<SaidCase>& cases, const auto& load) {
    for (const auto& c : cases) {
        Said said = Read(c.xml, load);
        EXPECT_EQ(said.error, c.said.error) << c.name;
        EXPECT_EQ(said.notices, c.said.notices) << c.name;
    }
}

// A value of a mebibyte but for `tail`, as a user's file may hold one: 'a' to its end, then `tail`.
inline std::string MebibyteValue(std::string_view tail = {}) {
    return std::string((size_t{1} << 20) - tail.size(), 'a') + std::string(tail);
}

// A file that holds such a value, and what a notice of it, or the refusal (`refused`), must still
// say: each of `about`, the place and what it is about. However long the value, what is said of it
// is short, and says how many bytes more the value holds.
struct LongValueCase {
    const char* name;
    std::string xml;
    std::vector<std::string> about;
    bool refused = false;
    size_t notices = 1;  // each of them says `about`
};

inline void ExpectShort(const std::string& said, const std::vector<std::string>& about, const std::string& name) {
    EXPECT_LT(said.size(), 2048u) << name << ": " << said.substr(0, 400) << "...";
    EXPECT_NE(said.find(" bytes more)"), std::string::npos) << name << ": " << said.substr(0, 400) << "...";
    for (const std::string& a : about)
        EXPECT_NE(said.find(a), std::string::npos) << name << ": " << a << " in " << said.substr(0, 400) << "...";
}

void ExpectShortSaid(const std::vector<LongValueCase>& cases, const auto& load) {
    for (const auto& c : cases) {
        const Said said = Read(c.xml, load);
        if (c.refused) {
            ExpectShort(said.error, c.about, c.name);
            continue;
        }
        EXPECT_EQ(said.error, "") << c.name;
        EXPECT_EQ(said.notices.size(), c.notices) << c.name;
        for (const std::string& notice : said.notices) ExpectShort(notice, c.about, c.name);
    }
}

// A file's text in one of the encodings and line ends that the XML parser takes.
struct FileForm {
    const char* encoding;  // the declaration's name of it
    bool bom;
    enum Unit { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Latin1 } unit;
};

inline const std::vector<FileForm>& FileForms() {
    static const std::vector<FileForm> forms{
        {"utf-8", false, FileForm::Utf8},       {"utf-8", true, FileForm::Utf8},
        {"UTF-16", true, FileForm::Utf16Le},    {"UTF-16", true, FileForm::Utf16Be},
        {"UTF-16", false, FileForm::Utf16Le},   {"UTF-16", false, FileForm::Utf16Be},
        {"UTF-32", true, FileForm::Utf32Le},    {"UTF-32", true, FileForm::Utf32Be},
        {"UTF-32", false, FileForm::Utf32Le},   {"UTF-32", false, FileForm::Utf32Be},
        {"ISO-8859-1", false, FileForm::Latin1}};
    return forms;
}

inline std::string FormName(const FileForm& form) {
    static const char* const units[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "Latin-1"};
    return std::string(units[form.unit]) + (form.bom ? " with BOM" : "");
}

// The UTF-8 text in the form, its line feeds made `lineEnd` and its first "ENCODING" the
// form's name; false when the form cannot hold one of its characters.
inline bool InForm(std::string utf8, const FileForm& form, std::string_view lineEnd, std::string& out) {
    if (size_t at = utf8.find("ENCODING"); at != std::string::npos) utf8.replace(at, 8, form.encoding);
    std::u32string text;
    if (form.bom) text += U'\uFEFF';
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (c == U'\n') text.append(lineEnd.begin(), lineEnd.end());
        else text += c;
    }
    out.clear();
    auto unit = [&](uint32_t value, int bytes, bool big) {
        for (int k = 0; k < bytes; ++k) out += static_cast<char>(value >> (8 * (big ? bytes - 1 - k : k)));
    };
    for (char32_t c : text) {
        switch (form.unit) {
        case FileForm::Utf8:
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                static const unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0};
                const int more = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
                out += static_cast<char>(leads[more] | (c >> (6 * more)));
                for (int k = more - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
            }
            break;
        case FileForm::Utf16Le:
        case FileForm::Utf16Be:
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10), 2, form.unit == FileForm::Utf16Be);
                unit(0xDC00 + ((c - 0x10000) & 0x3FF), 2, form.unit == FileForm::Utf16Be);
            } else {
                unit(c, 2, form.unit == FileForm::Utf16Be);
            }
            break;
        case FileForm::Utf32Le:
        case FileForm::Utf32Be:
            unit(c, 4, form.unit == FileForm::Utf32Be);
            break;
        case FileForm::Latin1:
            if (c > 0xFF) return false;
            out += static_cast<char>(c);
            break;
        }
    }
    return true;
}

// The cases, written in UTF-8 with LF, say the same in every form and line end the parser
// takes: places count the characters of the file, whatever their encoding.
void ExpectSaidInEveryForm(const std::vector<SaidCase>& cases, const auto& load) {
    for (const auto& c : cases)
        for (const FileForm& form : FileForms())
            for (std::string_view lineEnd : {"\n", "\r\n", "\r"}) {
                std::string file;
                if (!InForm(c.xml, form, lineEnd, file)) continue;
                const std::string name = std::string(c.name) + ", " + FormName(form) + ", " +
                                         (lineEnd == "\n"   ? "LF"
                                          : lineEnd == "\r" ? "CR"
                                                            : "CR LF");
                Said said = Read(file, load);
                EXPECT_EQ(said.error, c.said.error) << name;
                EXPECT_EQ(said.notices, c.said.notices) << name;
            }
}

}  // namespace fetest
