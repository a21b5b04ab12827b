#include "kelvane/LookAlike.h"

#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/uspoof.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kelvane/Characters.h"
#include "kelvane/Error.h"
#include "kelvane/Joined.h"
#include "kelvane/OneForm.h"
#include "kelvane/Utf8.h"

namespace kelvane {

namespace {

// The name under which ICU's libraries give a function of its C interface: its headers rename each
// with the version after it (uspoof_open_72).
#define KELVANE_ICU_NAME(f) KELVANE_ICU_QUOTED(f)
#define KELVANE_ICU_QUOTED(f) #f

// ICU, opened the first time a message asks for a skeleton or a character's name. Linked, its
// libraries would be loaded and bound at every start of a program (more than a short run reads of
// its settings costs), for the few runs in which a name selects nothing. The libraries of the
// version whose headers the build read, by their names or, where the loader does not find them,
// in the folder the build found them in.
struct Icu {
    decltype(&u_charName) charName = nullptr;
    decltype(&u_charType) charType = nullptr;
    decltype(&uspoof_getSkeletonUTF8) skeleton = nullptr;
    USpoofChecker* checker = nullptr;
};

class SystemLoader final : public IcuLoader {
public:
    void* Open(const char* name) override { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }
    void* Function(void* library, const char* name) override { return ::dlsym(library, name); }
    std::string Failure() override {
        const char* why = ::dlerror();
        return why ? why : "";
    }
};

// The log given, set before the program's first message.
std::atomic<IcuLog>& TheLog() {
    static std::atomic<IcuLog> log{nullptr};
    return log;
}

void Log(std::string_view line) {
    if (IcuLog log = TheLog().load()) log(line);
}

// What a message then lacks, as the log says it.
constexpr const char* kNoSkeletons =
    "names that look alike are told only where Unicode's compatibility form (NFKC) makes them one";
constexpr const char* kNoNames = "characters are named by their code points alone";
constexpr const char* kNoTypes =
    "of the characters of ASCII that one looks like, the first is taken, not the one of its own kind";

// Why the loader failed, as the log says it.
std::string WhyFailed(IcuLoader& loader) {
    std::string why = loader.Failure();
    return why.empty() ? "the loader gives no reason" : why;
}

// The library by its name or in the folder the build found it in; nullptr where neither opens,
// `why` then saying each reason.
void* OpenLibrary(IcuLoader& loader, const char* name, std::vector<std::string>& why) {
    if (void* library = loader.Open(name)) return library;
    why.push_back(WhyFailed(loader));
#ifdef KELVANE_ICU_LIBRARY_DIR
    if (void* library = loader.Open((std::string(KELVANE_ICU_LIBRARY_DIR) + "/" + name).c_str())) return library;
    if (std::string again = WhyFailed(loader); again != why.back()) why.push_back(std::move(again));
#endif
    return nullptr;
}

// ICU through `loader`; where it lacks a library or a function, the log says the loader's reason
// and what a message then lacks.
Icu OpenIcu(IcuLoader& loader) {
    Icu opened;
    std::vector<std::string> why;
    void* common = OpenLibrary(loader, "libicuuc.so." U_ICU_VERSION_SHORT, why);
    void* i18n = common ? OpenLibrary(loader, "libicui18n.so." U_ICU_VERSION_SHORT, why) : nullptr;
    if (!i18n) {
        Log("ICU cannot be opened (" + Joined(why, "; ", "; ") + "): " + kNoSkeletons + ", and " + kNoNames);
        return opened;
    }
    // A function that the library lacks, said with what a message then lacks.
    auto function = [&](void* library, const char* name, const char* lacking) {
        void* found = loader.Function(library, name);
        if (!found)
            Log("ICU is opened without a function that messages ask of it (" + WhyFailed(loader) + "): " + lacking);
        return found;
    };
    auto open = reinterpret_cast<decltype(&uspoof_open)>(function(i18n, KELVANE_ICU_NAME(uspoof_open), kNoSkeletons));
    opened.skeleton = reinterpret_cast<decltype(&uspoof_getSkeletonUTF8)>(
        open ? function(i18n, KELVANE_ICU_NAME(uspoof_getSkeletonUTF8), kNoSkeletons) : nullptr);
    opened.charName = reinterpret_cast<decltype(&u_charName)>(function(common, KELVANE_ICU_NAME(u_charName), kNoNames));
    opened.charType = reinterpret_cast<decltype(&u_charType)>(function(common, KELVANE_ICU_NAME(u_charType), kNoTypes));
    UErrorCode status = U_ZERO_ERROR;
    if (opened.skeleton) opened.checker = open(&status);
    if (U_FAILURE(status)) {
        opened.checker = nullptr;
        Log("ICU's spoof checker does not open (ICU's error " + std::to_string(static_cast<int>(status)) +
            "): " + kNoSkeletons);
    }
    return opened;
}

// ICU as the loader in use opens it, once, and the skeletons of ASCII taken of it.
struct Opening {
    IcuLoader* loader = nullptr;  // the system's where none
    std::once_flag opened;
    Icu icu;
    std::once_flag asciiFound;
    std::array<std::string, 0x7f - 0x20> ascii;
};

// Never destroyed, as ICU is never closed: what it holds stays reachable to the end of the program.
Opening*& CurrentOpening() {
    static Opening* current = new Opening();
    return current;
}

const Icu& TheIcu() {
    Opening& o = *CurrentOpening();
    std::call_once(o.opened, [&o] { o.icu = OpenIcu(o.loader ? *o.loader : SystemIcuLoader()); });
    return o.icu;
}

// The characters of ASCII that show (and the space), each with its skeleton: those a character
// outside ASCII is taken for. Empty where ICU cannot be opened.
const std::array<std::string, 0x7f - 0x20>& AsciiSkeletons() {
    Opening& o = *CurrentOpening();
    std::call_once(o.asciiFound, [&o] {
        for (char c = 0x20; c < 0x7f; ++c)
            o.ascii[static_cast<size_t>(c - 0x20)] = Skeleton(std::string(1, c)).value_or("");
    });
    return o.ascii;
}

// The code points of a text of UTF-8; false where it is none.
bool CodePoints(std::string_view text, std::u32string& out) {
    out.clear();
    for (size_t i = 0, n; i < text.size(); i += n) {
        n = Utf8Length(text.substr(i));
        if (n == 0) return false;
        out += Utf8CodePoint(text.substr(i), n);
    }
    return true;
}

std::string Utf8Of(std::u32string_view text) {
    std::string out;
    for (char32_t u : text) AppendUtf8(out, u);
    return out;
}

// A piece of a text as WrittenOtherwise names it (`bytes`, its UTF-8): quoted where it is of ASCII,
// else each character, those outside ASCII by their names; "nothing" for none. What is left where
// no piece looks alike may be as long as the texts: it is quoted cut as a value is, or its first
// characters named, with how many more follow.
std::string PieceNamed(std::u32string_view piece, std::string_view bytes) {
    if (piece.empty()) return "nothing";
    if (std::all_of(piece.begin(), piece.end(), [](char32_t u) { return u < 0x80; })) return QuotedValue(bytes);
    constexpr size_t kMost = 16;
    std::string named;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (i == kMost) return named + " (and " + std::to_string(piece.size() - i) + " more)";
        if (!named.empty()) named += ' ';
        named += piece[i] < 0x80 ? Quoted(Utf8Of(piece.substr(i, 1))) : UnicodeName(piece[i]);
    }
    return named;
}

// The bytes of UTF-8 that write the first `n` characters of a text.
size_t Utf8Bytes(std::u32string_view text, size_t n) {
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) bytes += Utf8Size(text[i]);
    return bytes;
}

}  // namespace

IcuLoader& SystemIcuLoader() {
    // Never destroyed, as the opening that holds it.
    static auto* loader = new SystemLoader();
    return *loader;
}

void UseIcuLoader(IcuLoader* loader) {
    // The ICU opened so far stays open and what it holds reachable, as a program never closes it.
    static auto* earlier = new std::vector<Opening*>();
    auto* fresh = new Opening();
    fresh->loader = loader;
    earlier->push_back(std::exchange(CurrentOpening(), fresh));
}

std::string UnicodeName(char32_t u) {
    std::string named = CodePointName(u);
    const Icu& icu = TheIcu();
    if (!icu.charName) return named;
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        icu.charName(static_cast<UChar32>(u), U_UNICODE_CHAR_NAME, name, static_cast<int32_t>(sizeof name), &status);
    if (U_FAILURE(status) || length <= 0) return named;
    return named + " " + std::string(name, static_cast<size_t>(std::min<int32_t>(length, sizeof name - 1)));
}

std::optional<std::string> Skeleton(std::string_view text) {
    const Icu& icu = TheIcu();
    if (!icu.checker) return std::nullopt;
    for (size_t i = 0, n; i < text.size(); i += n)
        if ((n = Utf8Length(text.substr(i))) == 0) return std::nullopt;
    std::string skeleton(text.size() * 2 + 16, '\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = icu.skeleton(icu.checker, 0, text.data(), static_cast<int32_t>(text.size()),
                                            skeleton.data(), static_cast<int32_t>(skeleton.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            skeleton.resize(static_cast<size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        skeleton.resize(static_cast<size_t>(length));
        return skeleton;
    }
}

bool LookAlike(std::string_view a, std::string_view b) {
    if (a == b) return false;
    const std::optional<std::string> first = Skeleton(a);
    return first && first == Skeleton(b);
}

char32_t AsciiLookAlike(char32_t u) {
    if (u < 0x80) return 0;
    std::string character;
    AppendUtf8(character, u);
    if (std::optional<std::string> form = OneForm(character);
        form && form->size() == 1 && (*form)[0] >= 0x20 && (*form)[0] < 0x7f)
        return static_cast<unsigned char>((*form)[0]);
    const std::optional<std::string> skeleton = Skeleton(character);
    if (!skeleton) return 0;
    const auto& ascii = AsciiSkeletons();
    const Icu& icu = TheIcu();
    char32_t found = 0;
    for (char32_t c = 0x20; c < 0x7f; ++c) {
        if (ascii[c - 0x20] != *skeleton) continue;
        // Of several, the one of the character's own kind (a capital letter for a capital letter).
        if (icu.charType && icu.charType(static_cast<UChar32>(c)) == icu.charType(static_cast<UChar32>(u))) return c;
        if (found == 0) found = c;
    }
    return found;
}

namespace {
// The digit that a letter meant as one is taken for; 0 for any other character.
char32_t DigitLookAlike(char32_t c) { return c == 'O' || c == 'o' ? '0' : c == 'l' || c == 'I' ? '1' : 0; }

// The digit of ASCII of a decimal digit of another script: its value, whatever it looks like
// (U+0665 ARABIC-INDIC DIGIT FIVE is a 5, though it looks like "o"); 0 for any other character.
char32_t DigitOfItsValue(char32_t u) {
    const int value = u < 0x80 ? -1 : DigitValue(u);
    return value < 0 ? 0 : static_cast<char32_t>('0' + value);
}

// What a character is taken for in a text so meant; 0 for one that is taken for itself. Meant as
// digits, a digit of another script is taken for its value.
char32_t TakenFor(char32_t u, MeantAs meant) {
    if (meant == MeantAs::Digits)
        if (const char32_t digit = DigitOfItsValue(u)) return digit;
    const char32_t like = u < 0x80 ? 0 : AsciiLookAlike(u);
    if (meant == MeantAs::Words) return like;
    const char32_t digit = DigitLookAlike(like != 0 ? like : u);
    return digit != 0 ? digit : like;
}
}  // namespace

bool ByItsValue(char32_t u, MeantAs meant) {
    const char32_t digit = meant == MeantAs::Digits ? DigitOfItsValue(u) : 0;
    return digit != 0 && AsciiLookAlike(u) != digit;
}

AsAscii AsAsciiLooks(std::string_view text, MeantAs meant) {
    AsAscii looks;
    for (size_t i = 0, n; i < text.size(); i += n) {
        n = std::max<size_t>(Utf8Length(text.substr(i)), 1);
        // A byte that is no UTF-8 is taken for itself; of ASCII, only a letter meant as a digit is
        // taken for another, and ICU is never asked.
        const char32_t u = n == 1 ? static_cast<unsigned char>(text[i]) : Utf8CodePoint(text.substr(i), n);
        const char32_t like = u >= 0x80 && n == 1 ? 0 : TakenFor(u, meant);
        if (like == 0) {
            looks.text += text.substr(i, n);
            continue;
        }
        looks.text += static_cast<char>(like);
        if (std::find(looks.taken.begin(), looks.taken.end(), u) == looks.taken.end()) looks.taken.push_back(u);
    }
    return looks;
}

std::string LookAlikesNamed(const std::vector<char32_t>& taken, MeantAs meant) {
    std::vector<std::string> named;
    for (char32_t u : taken) {
        const std::string as(1, static_cast<char>(TakenFor(u, meant)));
        named.push_back((u < 0x80 ? "the letter " + Quoted(std::string(1, static_cast<char>(u))) : UnicodeName(u)) +
                        (ByItsValue(u, meant) ? ", which is the digit " + as : ", which looks like " + Quoted(as)));
    }
    // Each part holds a comma of its own.
    return Joined(named, ", and ");
}

std::string WrittenOtherwise(std::string_view first, std::string_view second, std::string_view called) {
    std::u32string a, b;
    if (!CodePoints(first, a) || !CodePoints(second, b)) return {};
    // Each place where they differ, by the shortest pieces of each (at most four characters) that
    // look alike; what is left where none do is one place.
    std::vector<std::pair<std::string, std::string>> places;
    auto place = [&](std::u32string_view x, std::u32string_view y, std::string_view xBytes, std::string_view yBytes) {
        std::pair<std::string, std::string> named{PieceNamed(x, xBytes), PieceNamed(y, yBytes)};
        if (std::find(places.begin(), places.end(), named) == places.end()) places.push_back(std::move(named));
    };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j]) {
            ++i, ++j;
            continue;
        }
        bool found = false;
        for (size_t total = 2; total <= 8 && !found; ++total)
            for (size_t k = 1; k < total && !found; ++k) {
                const size_t l = total - k;
                if (k > 4 || l > 4 || i + k > a.size() || j + l > b.size()) continue;
                const std::u32string_view x = std::u32string_view(a).substr(i, k),
                                          y = std::u32string_view(b).substr(j, l);
                const std::optional<std::string> sx = Skeleton(Utf8Of(x));
                if (!sx || sx != Skeleton(Utf8Of(y))) continue;
                place(x, y, Utf8Of(x), Utf8Of(y));
                i += k, j += l;
                found = true;
            }
        if (!found) break;
    }
    if (i < a.size() || j < b.size())
        place(std::u32string_view(a).substr(i), std::u32string_view(b).substr(j), first.substr(Utf8Bytes(a, i)),
              second.substr(Utf8Bytes(b, j)));
    std::vector<std::string> written, there;
    for (auto& [x, y] : places) written.push_back(std::move(x)), there.push_back(std::move(y));
    return "writes " + Joined(written) + " where " + std::string(called) + " writes " + Joined(there);
}

void UseIcuLog(IcuLog log) { TheLog().store(log); }

}  // namespace kelvane
