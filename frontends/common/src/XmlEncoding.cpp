#include "XmlEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "XmlDeclaration.h"
#include "kelvane/Error.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD, in place of what is no character

// How the bytes at the head of a file say its encoding, as XML's appendix on it reads them (and as
// the parser did): a byte-order mark, or "<" in code units of UTF-16 or UTF-32. A file of fewer
// than four bytes is no UTF-16 or UTF-32 one, unless it begins with the mark of UTF-16.
enum class Form { EightBit, Utf8Mark, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

Form Detect(std::string_view b) {
    // A byte-order mark of UTF-16 alone, or with a byte after it, is that.
    if (b.size() < 4 && b.size() >= 2 && (b.starts_with("\xff\xfe") || b.starts_with("\xfe\xff")))
        return b[0] == '\xff' ? Form::Utf16Le : Form::Utf16Be;
    if (b.size() < 4) return Form::EightBit;
    const auto d = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
    if (d(0) == 0 && d(1) == 0 && d(2) == 0xFE && d(3) == 0xFF) return Form::Utf32Be;
    if (d(0) == 0xFF && d(1) == 0xFE && d(2) == 0 && d(3) == 0) return Form::Utf32Le;
    if (d(0) == 0xFE && d(1) == 0xFF) return Form::Utf16Be;
    if (d(0) == 0xFF && d(1) == 0xFE) return Form::Utf16Le;
    if (b.starts_with(kUtf8Mark)) return Form::Utf8Mark;
    if (d(0) == 0 && d(1) == 0 && d(2) == 0 && d(3) == '<') return Form::Utf32Be;
    if (d(0) == '<' && d(1) == 0 && d(2) == 0 && d(3) == 0) return Form::Utf32Le;
    if (d(0) == 0 && d(1) == '<') return Form::Utf16Be;
    if (d(0) == '<' && d(1) == 0) return Form::Utf16Le;
    return Form::EightBit;
}

// The C library's converters, each opened once a run for each pair of encodings: opening one
// reads its tables anew, about a millisecond, which a file of many names that each read in
// another encoding would pay for each name. A converter keeps a state from call to call, and its
// callers may stand on several threads: each is lent to one caller at a time, and another of the
// same pair opened only while all of them are lent. Kept to the end of the run, as a thread may
// still convert while the program exits.
class Lent {
public:
    Lent(const char* to, const std::string& from) : key_(to, from) {
        Pool& pool = ThePool();
        {
            std::lock_guard lock(pool.mutex);
            if (pool.unknown.count(key_)) return;
            std::vector<iconv_t>& idle = pool.idle[key_];
            if (!idle.empty()) {
                cd_ = idle.back();
                idle.pop_back();
                return;
            }
        }
        cd_ = ::iconv_open(to, from.c_str());
        if (!Known()) {
            std::lock_guard lock(pool.mutex);
            pool.unknown.insert(key_);
        }
    }
    ~Lent() {
        if (!Known()) return;
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        pool.idle[key_].push_back(cd_);
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

    bool Known() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The converter, in its first state.
    iconv_t Reset() const {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    using Key = std::pair<std::string, std::string>;  // to, from
    struct Pool {
        std::mutex mutex;
        std::map<Key, std::vector<iconv_t>> idle;
        std::set<Key> unknown;  // pairs the C library cannot convert
    };
    static Pool& ThePool() {
        static Pool* pool = new Pool;
        return *pool;
    }

    Key key_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// What the C library's converter from the encoding that `name` names makes of bytes that tell
// the Japanese encodings apart (0x5C, 0x7E, and pairs that only some of them hold), each byte or
// pair alone: the same for every name of one encoding, however it is spelt. Empty for a name
// that it does not know.
std::string Reading(const std::string& name) {
    const Lent converter("UTF-8", name);
    if (!converter.Known()) return {};
    std::string reading;
    for (std::string_view probe : {"\x5c", "\x7e", "\x88\x9f", "\x87\x40", "\x85\x40", "\x81\x60", "\xfa\x40"}) {
        char out[16];
        char* in = const_cast<char*>(probe.data());
        size_t left = probe.size(), room = sizeof out;
        char* to = out;
        if (::iconv(converter.Reset(), &in, &left, &to, &room) == static_cast<size_t>(-1)) reading += "?";
        else reading.append(out, static_cast<size_t>(to - out));
        reading += '\0';
    }
    return reading;
}

// The name the C library's converter is asked for. A file that a Windows program saves as
// Shift_JIS is in its code page 932, which reads 0x5C as a backslash, not as a yen sign: a path
// in it stays a path. So is every name that the C library takes for its own Shift_JIS (SJIS,
// Shift-JIS, MS_Kanji, ...), known by what it reads, not by how it is spelt. Each name is looked
// at once a run.
std::string ConverterName(const std::string& declared) {
    static const std::string shiftJis = Reading("SJIS");
    if (shiftJis.empty() || IsUtf8Name(declared)) return declared;
    static std::mutex mutex;
    static auto* named = new std::map<std::string, std::string, std::less<>>;
    {
        std::lock_guard lock(mutex);
        if (auto found = named->find(declared); found != named->end()) return found->second;
    }
    std::string name = Reading(declared) == shiftJis ? "CP932" : declared;
    std::lock_guard lock(mutex);
    return named->try_emplace(declared, std::move(name)).first->second;
}

// The C library's conversion from an encoding to UTF-8.
class Converter {
public:
    explicit Converter(const std::string& from) : lent_("UTF-8", from) {}

    bool Known() const { return lent_.Known(); }

    // The bytes as UTF-8, each that starts no character (a code unit of `unit` bytes that starts
    // none) given as U+FFFD, or as itself with `keep` where it is no ASCII (so that a message
    // shows the byte); the first such is the fault, `describe` saying it.
    template <typename Describe>
    std::string Convert(std::string_view bytes, size_t unit, std::optional<Fault>& fault, Describe&& describe,
                        bool keep = false) {
        std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
        size_t used = 0;
        char* in = const_cast<char*>(bytes.data());
        size_t left = bytes.size();
        const iconv_t cd = lent_.Reset();
        // With all read, once more without input: a converter that keeps a state ends it.
        for (bool input = true;;) {
            char* to = out.data() + used;
            size_t room = out.size() - used;
            const size_t done = input ? ::iconv(cd, &in, &left, &to, &room) : ::iconv(cd, nullptr, nullptr, &to, &room);
            const int error = errno;
            used = static_cast<size_t>(to - out.data());
            if (done != static_cast<size_t>(-1)) {
                if (!input) break;
                input = left > 0;
                continue;
            }
            if (error == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            if (!input) break;
            if (!fault)
                fault = Fault{.offset = used,
                              .byte = bytes.size() - left,
                              .text = describe(std::string_view(in, left), error == EINVAL),
                              .cut = error == EINVAL};
            // A sequence cut short by the end of the file is all that is left, kept whole: a byte of
            // ASCII in it (the second of GB18030's four) stands for no character of the text. Where
            // it is not kept it is left out: the cut leaves no character, and U+FFFD would show one.
            const size_t skip = error == EINVAL ? left : std::min(left, unit);
            std::string_view put(in, skip);
            if (!keep && error == EINVAL) put = std::string_view(in, 0);
            else if (!keep ||
                     (error != EINVAL && !std::all_of(put.begin(), put.end(), [](char c) { return (c & 0x80) != 0; })))
                put = kReplacement;
            in += skip;
            left -= skip;
            while (out.size() - used < put.size()) out.resize(out.size() * 2);
            std::memcpy(out.data() + used, put.data(), put.size());
            used += put.size();
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    Lent lent_;
};

uint32_t Unit(std::string_view bytes, size_t width, bool big) {
    uint32_t u = 0;
    for (size_t k = 0; k < width && k < bytes.size(); ++k)
        u |= uint32_t{static_cast<unsigned char>(bytes[k])} << (8 * (big ? width - 1 - k : k));
    return u;
}

// The file in UTF-16 or UTF-32, as UTF-8.
std::string FromUnicode(std::string_view bytes, Form form, std::optional<Fault>& fault) {
    const bool sixteen = form == Form::Utf16Le || form == Form::Utf16Be;
    const bool big = form == Form::Utf16Be || form == Form::Utf32Be;
    const size_t width = sixteen ? 2 : 4;
    const char* name = sixteen ? (big ? "UTF-16BE" : "UTF-16LE") : (big ? "UTF-32BE" : "UTF-32LE");
    Converter converter(name);
    if (!converter.Known()) {
        fault = Fault{.offset = 0, .text = std::string("this system cannot read ") + name, .head = true};
        return std::string(bytes);
    }
    const std::string unicode = sixteen ? "UTF-16" : "UTF-32";
    return converter.Convert(bytes, width, fault, [&](std::string_view rest, bool cut) {
        if (rest.size() < width)
            return "the file ends inside a code unit of " + unicode + " (" + std::to_string(rest.size()) +
                   (rest.size() == 1 ? " byte is left over)" : " bytes are left over)");
        const uint32_t u = Unit(rest, width, big);
        if (cut)
            return "the file ends inside a character of " + unicode + ": the first half of a surrogate pair (" +
                   Hex(u, 4) + ") is not followed by its second";
        if (u >= 0xD800 && u < 0xE000)
            return "half of a surrogate pair (" + Hex(u, 4) + ") stands alone: no character of " + unicode;
        return "the code unit " + Hex(u, static_cast<int>(2 * width)) + " is no character of " + unicode;
    });
}

}  // namespace

bool IsUtf8Name(std::string_view name) { return SameLetters(name, "UTF-8") || SameLetters(name, "UTF8"); }

Decoded Decode(std::string_view bytes) {
    Decoded d;
    const Form form = Detect(bytes);
    if (form != Form::EightBit && form != Form::Utf8Mark) {
        d.text = FromUnicode(bytes, form, d.fault);
        d.converted = true;
    }
    const std::string_view text = d.converted ? std::string_view(d.text) : bytes;
    Declaration declaration = ReadDeclaration(text, !d.converted);
    const std::string& name = declaration.encoding;
    if (!declaration.fault && !name.empty() && !IsUtf8Name(name) && !Converter(ConverterName(name)).Known())
        declaration.fault = UnknownEncoding(declaration);
    if (declaration.fault && (!d.fault || declaration.fault->offset <= d.fault->offset))
        d.fault = std::move(declaration.fault);
    if (form == Form::EightBit) d.encoding = name;
    d.standalone = declaration.standalone;
    // The bytes decide, or no other encoding is named: UTF-8, which the characters' check reads.
    if (d.fault || form != Form::EightBit || name.empty() || IsUtf8Name(name)) {
        return d;
    }
    Converter converter(ConverterName(name));
    auto describe = [&](std::string_view rest, bool cut) {
        if (cut) {
            std::string bytes;
            for (char c : rest) bytes += (bytes.empty() ? "" : " ") + Hex(static_cast<unsigned char>(c), 2);
            return "the file ends inside a character of " + name + ": " + bytes +
                   (rest.size() == 1 ? " begins one and is the file's last byte"
                                     : " begin one and are the file's last bytes");
        }
        return "the byte " + Hex(static_cast<unsigned char>(rest.front()), 2) + " starts no character of " + name;
    };
    // The declaration must read as itself: a file that names UTF-16 or EBCDIC in letters of ASCII
    // is not written in it.
    std::optional<Fault> own;
    const std::string_view head = bytes.substr(0, declaration.end);
    if (converter.Convert(head, 1, own, describe) != head) {
        d.fault = Fault{.offset = declaration.encodingAt,
                        .what = "encoding of the XML declaration",
                        .text = "the file is not written in it (its declaration would not read as itself): " +
                                kelvane::Quoted(name),
                        .head = true,
                        .undecoded = true};
        return d;
    }
    d.text = converter.Convert(bytes, 1, d.fault, describe, true);
    d.converted = true;
    if (d.fault) d.fault->undecoded = true;
    return d;
}

std::optional<std::string> ReadIn(std::string_view bytes, const std::string& name) {
    if (IsUtf8Name(name)) {
        for (size_t i = 0, n; i < bytes.size(); i += n)
            if ((n = kelvane::Utf8Length(bytes.substr(i))) == 0) return std::nullopt;
        return std::string(bytes);
    }
    Converter converter(ConverterName(name));
    if (!converter.Known()) return std::nullopt;
    std::optional<Fault> fault;
    std::string text = converter.Convert(bytes, 1, fault, [](std::string_view, bool) { return ""; });
    if (fault) return std::nullopt;
    return text;
}

std::optional<std::string> Written(std::string_view utf8, const std::string& name) {
    if (IsUtf8Name(name)) return std::string(utf8);
    const Lent converter(ConverterName(name).c_str(), "UTF-8");
    if (!converter.Known()) return std::nullopt;
    const iconv_t cd = converter.Reset();
    std::string out(4 * utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    size_t left = utf8.size(), room = out.size();
    size_t done = ::iconv(cd, &in, &left, &to, &room);
    if (done != static_cast<size_t>(-1)) done = ::iconv(cd, nullptr, nullptr, &to, &room);
    if (done == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

bool OneByteACharacter(const std::string& name) {
    if (IsUtf8Name(name)) return false;
    Converter converter(ConverterName(name));
    if (!converter.Known()) return false;
    // A byte that begins a character of more bytes is cut short when it stands alone.
    for (unsigned b = 0x80; b <= 0xff; ++b) {
        const char byte = static_cast<char>(b);
        std::optional<Fault> fault;
        converter.Convert(std::string_view(&byte, 1), 1, fault, [](std::string_view, bool) { return ""; });
        if (fault && fault->cut) return false;
    }
    return true;
}

std::optional<std::array<std::string, 256>> ByteReadings(const std::string& name) {
    if (IsUtf8Name(name)) return std::nullopt;
    Converter converter(ConverterName(name));
    if (!converter.Known()) return std::nullopt;
    std::array<std::string, 256> read;
    for (unsigned b = 0; b <= 0xff; ++b) {
        const char byte = static_cast<char>(b);
        std::optional<Fault> fault;
        std::string text =
            converter.Convert(std::string_view(&byte, 1), 1, fault, [](std::string_view, bool) { return ""; });
        if (fault && fault->cut) return std::nullopt;
        if (!fault) read[b] = std::move(text);
    }
    return read;
}

bool OfEightBitUnits(std::string_view bytes) {
    const Form form = Detect(bytes);
    return form == Form::EightBit || form == Form::Utf8Mark;
}

std::string EightBitDeclared(std::string_view bytes) {
    if (Detect(bytes) != Form::EightBit) return {};
    Declaration declaration = ReadDeclaration(bytes);
    if (declaration.fault || IsUtf8Name(declaration.encoding)) return {};
    return std::move(declaration.encoding);
}

}  // namespace frontends::xmltext
