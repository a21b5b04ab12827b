#include "XmlReadings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "XmlEncoding.h"
#include "XmlReadingRanks.h"
#include "XmlUtf8Scan.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// The bytes read as a file that mixes UTF-8 with an encoding of a byte a character (`other`, as
// ByteReadings gives it): each run past ASCII that UTF-8 reads whole as UTF-8, every other byte
// in `other`. None where `other` does not read one of those, or, with `shown`, reads one past
// ASCII as a control.
std::optional<std::string> MixedReading(std::string_view bytes, const std::array<std::string, 256>& other, bool shown) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    auto single = [&](unsigned char b) {
        const std::string& c = other[b];
        if (c.empty() || (shown && HoldsC1Control(c))) return false;
        text += c;
        return true;
    };
    for (size_t i = 0; i < bytes.size();) {
        if ((bytes[i] & 0x80) == 0) {
            if (!single(static_cast<unsigned char>(bytes[i++]))) return std::nullopt;
            continue;
        }
        size_t end = i;
        bool utf8 = true;
        while (end < bytes.size() && (bytes[end] & 0x80)) {
            const size_t n = kelvane::Utf8Length(bytes.substr(end));
            utf8 = utf8 && n > 0;
            end += std::max<size_t>(n, 1);
        }
        if (utf8) text.append(bytes.substr(i, end - i));
        else
            for (size_t k = i; k < end; ++k)
                if (!single(static_cast<unsigned char>(bytes[k]))) return std::nullopt;
        i = end;
    }
    return text;
}

}  // namespace

std::optional<TwoEncodings> MixesTwoEncodings(std::string_view bytes) {
    if (!OfEightBitUnits(bytes)) return std::nullopt;
    const Utf8Scan scan = ScanUtf8(bytes, false);
    if (!scan.notUtf8 || !scan.utf8Run) return std::nullopt;
    const TwoEncodings two{*scan.utf8Run, *scan.notUtf8};
    const std::string declared = EightBitDeclared(bytes);
    const std::optional<std::array<std::string, 256>> own = declared.empty() ? std::nullopt : ByteReadings(declared);
    // A file declared in an encoding of characters of more bytes is not told so.
    if (!declared.empty() && !own) return std::nullopt;
    if (own) {
        // Read whole as declared, the rest of it in that encoding: the mix must read no odder,
        // as a run of UTF-8 read in an encoding of a byte a character ("cafÃ©") need hold nothing
        // odd.
        std::string read;
        bool whole = true;
        for (char c : bytes) {
            const std::string& r = (*own)[static_cast<unsigned char>(c)];
            whole = whole && !r.empty();
            read += r;
        }
        if (whole) {
            const std::optional<std::string> mixed = MixedReading(bytes, *own, false);
            if (!mixed) return std::nullopt;
            const Reading reading{Oddness(*mixed), declared, *mixed};
            if (reading.odd > Oddness(read) || !Plausible(reading)) return std::nullopt;
            return two;
        }
    }
    // Else against the common encodings that read it whole: UTF-8 with the likeliest of the
    // encodings of a byte a character for the rest must read it less odd than each of them, or as
    // odd as one of a byte a character, whose reading of a run of UTF-8 ("cafÃ©") need hold
    // nothing odd; not as odd as one of more, whose characters may hold such a run by chance.
    const std::vector<Reading> ranked = RankWhole(bytes);
    std::optional<Reading> best;
    std::vector<std::string_view> others;
    if (own) others.push_back(declared);
    others.insert(others.end(), std::begin(kOneByte), std::end(kOneByte));
    for (std::string_view other : others) {
        const std::optional<std::array<std::string, 256>> table = ByteReadings(std::string(other));
        if (!table) continue;
        std::optional<std::string> mixed = MixedReading(bytes, *table, true);
        if (!mixed) continue;
        const size_t odd = Oddness(*mixed);
        if (!best || odd < best->odd) best = Reading{odd, other, std::move(*mixed)};
        if (best->odd == 0) break;
    }
    if (!best || !Plausible(*best)) return std::nullopt;
    if (!ranked.empty() && (best->odd > ranked.front().odd ||
                            (best->odd == ranked.front().odd && !OneByteACharacter(std::string(ranked.front().name)))))
        return std::nullopt;
    return two;
}

std::string TwoEncodings::Said(const std::string& declared, std::string_view read, std::string_view other) const {
    const std::optional<std::string> bytes = Written(read, declared);
    const std::optional<std::array<std::string, 256>> table = ByteReadings(declared);
    if (!bytes || !table) return {};
    const std::optional<std::string> utf8 = MixedReading(*bytes, *table, false);
    if (!utf8) return {};
    return DeclaresAndIsRead(declared) + ", so this reads " + QuotedValue(std::string(read)) + "; but " +
           MixedSaid("this is in UTF-8, in which it reads " + QuotedValue(*utf8),
                     "bytes that no UTF-8 reads stand elsewhere, the first at " + std::string(other));
}

}  // namespace frontends::xmltext
