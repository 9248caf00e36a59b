// Unicode ToASCII (UTS #46): map, normalise, split into labels, decode and
// validate each label, then encode the labels that are not ASCII.

#include "idna.h"

#include <span>
#include <vector>

#include "idna_tables.h"
#include "nfc.h"
#include "punycode.h"
#include "shell/text.h"

namespace shell::idna {

namespace {

using tables::Bidi;
using tables::Joining;
using tables::Status;

constexpr char32_t k_zwnj = 0x200C, k_zwj = 0x200D;
constexpr std::uint8_t k_virama = 9;

// The joiner rules of IDNA2008 (CONTEXTJ).
bool check_joiners(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char32_t c = label[i];
        if (c != k_zwnj && c != k_zwj) continue;
        // 1. Either joiner may follow a virama.
        if (i > 0 && tables::combining_class(label[i - 1]) == k_virama) continue;
        if (c == k_zwj) return false;
        // 2. A ZWNJ must sit between a left- or dual-joining and a right- or
        // dual-joining character, with only transparent ones in between.
        std::size_t j = i;
        Joining before = Joining::U;
        while (j > 0) {
            before = tables::joining_type(label[--j]);
            if (before != Joining::T) break;
        }
        if (before != Joining::L && before != Joining::D) return false;
        Joining after = Joining::U;
        for (std::size_t k = i + 1; k < label.size(); ++k) {
            after = tables::joining_type(label[k]);
            if (after != Joining::T) break;
        }
        if (after != Joining::R && after != Joining::D) return false;
    }
    return true;
}

bool is_rtl(Bidi b) {
    return b == Bidi::R || b == Bidi::AL || b == Bidi::AN;
}

// The six bidi rules for one label of a bidi domain name.
bool check_bidi(std::u32string_view label) {
    if (label.empty()) return true;
    // 1. The first character is L, R or AL: that decides the direction.
    const Bidi first = tables::bidi_class(label[0]);
    if (first != Bidi::L && first != Bidi::R && first != Bidi::AL) return false;
    // The last character that is not NSM.
    std::size_t last = label.size();
    while (last > 0 && tables::bidi_class(label[last - 1]) == Bidi::NSM) --last;
    if (last == 0) return false;
    const Bidi end = tables::bidi_class(label[last - 1]);
    if (first == Bidi::L) {
        // 5. An LTR label has only L, EN, ES, CS, ET, ON, BN and NSM;
        // 6. and ends with L or EN, then NSMs.
        for (char32_t c : label) {
            switch (tables::bidi_class(c)) {
                case Bidi::L:
                case Bidi::EN:
                case Bidi::ES:
                case Bidi::CS:
                case Bidi::ET:
                case Bidi::ON:
                case Bidi::BN:
                case Bidi::NSM:
                    break;
                default:
                    return false;
            }
        }
        return end == Bidi::L || end == Bidi::EN;
    }
    // 2. An RTL label has only R, AL, AN, EN, ES, CS, ET, ON, BN and NSM;
    // 4. not both EN and AN;
    bool en = false, an = false;
    for (char32_t c : label) {
        switch (tables::bidi_class(c)) {
            case Bidi::EN:
                en = true;
                break;
            case Bidi::AN:
                an = true;
                break;
            case Bidi::R:
            case Bidi::AL:
            case Bidi::ES:
            case Bidi::CS:
            case Bidi::ET:
            case Bidi::ON:
            case Bidi::BN:
            case Bidi::NSM:
                break;
            default:
                return false;
        }
    }
    if (en && an) return false;
    // 3. and ends with R, AL, EN or AN, then NSMs.
    return end == Bidi::R || end == Bidi::AL || end == Bidi::EN || end == Bidi::AN;
}

// The validity criteria for one label (nontransitional).
bool valid_label(std::u32string_view label, const Options& options) {
    if (label.empty()) return true;
    // 2, 3. With CheckHyphens: no "--" at 3 and 4, no leading or trailing "-".
    if (options.check_hyphens) {
        if (label.size() >= 4 && label[2] == '-' && label[3] == '-') return false;
        if (label.front() == '-' || label.back() == '-') return false;
    } else if (label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' &&
               label[3] == '-') {
        // 4. Without it: no "xn--" prefix.
        return false;
    }
    // 6. No combining mark first.
    if (tables::is_mark(label[0])) return false;
    for (char32_t c : label) {
        // 5. No full stop.
        if (c == '.') return false;
        // 7. Only valid and deviation code points; with UseSTD3ASCIIRules, ASCII
        // is limited to lower-case letters, digits and "-". (Every ASCII code
        // point is valid in the table but the upper-case letters, which are mapped.)
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') return false;
            if (options.use_std3_ascii_rules &&
                !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
                return false;
            }
            continue;
        }
        const Status s = tables::idna_mapping(c).status;
        if (s != Status::Valid && s != Status::Deviation) return false;
    }
    // 8. The joiner rules.
    if (options.check_joiners && !check_joiners(label)) return false;
    return true;
}

struct Buffers {
    std::u32string input, mapped, decoded;
    std::vector<std::u32string> labels;
};

bool starts_with_xn(std::u32string_view label) {
    return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

}  // namespace

Result<std::string> to_ascii(std::string_view domain, const Options& options) {
    // 1. Map each code point by its status in the mapping table.
    // Per-thread buffers: their capacity is kept from one call to the next.
    thread_local Buffers buffers;
    std::u32string& input = buffers.input;
    std::u32string& mapped = buffers.mapped;
    input.clear();
    mapped.clear();
    text::decode_utf8(domain, input);
    for (char32_t c : input) {
        // ASCII letters, digits, "-" and "." need no table look-up.
        if (c < 0x80) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
                mapped.push_back(c);
                continue;
            }
            if (c >= 'A' && c <= 'Z') {
                mapped.push_back(c + 0x20);
                continue;
            }
        }
        const auto m = tables::idna_mapping(c);
        switch (m.status) {
            case Status::Valid:
            case Status::Deviation:
                mapped.push_back(c);
                break;
            case Status::Ignored:
                break;
            case Status::Mapped:
                mapped.append(m.data, m.size);
                break;
            case Status::MappedDelta:
                mapped.push_back(m.single);
                break;
            case Status::Disallowed:
                // Kept: the validity check after normalisation refuses it.
                mapped.push_back(c);
                break;
        }
    }

    // 2. Normalise to NFC.
    to_nfc(mapped);

    // 3. Split into labels, and decode those that are Punycode.
    // The label strings are kept across calls too; only `count` of them are in use.
    std::vector<std::u32string>& all_labels = buffers.labels;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = mapped.find(U'.', start);
        if (count == all_labels.size()) all_labels.emplace_back();
        all_labels[count++].assign(mapped, start,
                                   dot == std::u32string::npos ? std::u32string::npos : dot - start);
        if (dot == std::u32string::npos) break;
        start = dot + 1;
    }
    const std::span<std::u32string> labels(all_labels.data(), count);
    bool bidi_domain = false;
    for (auto& label : labels) {
        if (starts_with_xn(label)) {
            // 4. A Punycode label must be ASCII, decode, and not decode to ASCII only.
            std::string ascii;
            for (std::size_t i = 4; i < label.size(); ++i) {
                if (label[i] >= 0x80) return fail(ErrorCode::InvalidInput, "non-ASCII Punycode label");
                ascii.push_back(static_cast<char>(label[i]));
            }
            std::u32string& decoded = buffers.decoded;
            if (!punycode_decode(ascii, decoded))
                return fail(ErrorCode::InvalidInput, "invalid Punycode label");
            bool only_ascii = true;
            for (char32_t c : decoded) only_ascii = only_ascii && c < 0x80;
            if (decoded.empty() || only_ascii)
                return fail(ErrorCode::InvalidInput, "Punycode label decodes to ASCII");
            // 5. A decoded label must itself be in NFC.
            if (!is_nfc(decoded)) return fail(ErrorCode::InvalidInput, "Punycode label not in NFC");
            label.swap(decoded);
        }
        if (!valid_label(label, options)) return fail(ErrorCode::InvalidInput, "invalid label in domain");
        // ASCII has no right-to-left characters.
        for (char32_t c : label) bidi_domain = bidi_domain || (c >= 0x80 && is_rtl(tables::bidi_class(c)));
    }

    // 6. A domain with any right-to-left character follows the bidi rules in every label.
    if (options.check_bidi && bidi_domain) {
        for (const auto& label : labels) {
            if (!check_bidi(label)) return fail(ErrorCode::InvalidInput, "domain breaks the bidi rules");
        }
    }

    // 7. Encode labels that are not ASCII as "xn--" and Punycode.
    std::string out;
    out.reserve(domain.size() + 8);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out.push_back('.');
        const auto& label = labels[i];
        bool ascii = true;
        for (char32_t c : label) ascii = ascii && c < 0x80;
        if (ascii) {
            for (char32_t c : label) out.push_back(static_cast<char>(c));
        } else {
            out.append("xn--");
            if (!punycode_encode(label, out)) return fail(ErrorCode::InvalidInput, "Punycode overflow");
        }
    }

    // 8. With VerifyDnsLength: 1 to 253 characters without the root dot, labels of 1 to 63.
    if (options.verify_dns_length) {
        std::string_view name = out;
        if (!name.empty() && name.back() == '.') name.remove_suffix(1);
        if (name.empty() || name.size() > 253)
            return fail(ErrorCode::InvalidInput, "domain length out of range");
        std::size_t label_start = 0;
        while (true) {
            const auto dot = name.find('.', label_start);
            const auto length = (dot == std::string_view::npos ? name.size() : dot) - label_start;
            if (length == 0 || length > 63) return fail(ErrorCode::InvalidInput, "label length out of range");
            if (dot == std::string_view::npos) break;
            label_start = dot + 1;
        }
    }
    return out;
}

}  // namespace shell::idna
