/*
 * Recognises an encoded image by its first bytes, then walks its headers and blocks without
 * decoding a pixel, to learn its size and to refuse data that is cut short or too large once
 * expanded to RGBA. check_encoded_image sniffs the format and passes the bytes, with one
 * EncodedImage to fill in, to the checker for that format. The icon checker picks a single entry
 * and reuses the PNG or BMP checker on it, so its result may become a PNG or a rebuilt one-entry
 * icon. The byte readers do no bounds checks, so a checker must test the remaining length before
 * it reads.
 */
#include "shell/image_format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace shell {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The length is tested first, because std::equal would otherwise read past the end of data shorter
// than the signature.
template <std::size_t N>
bool starts_with(Bytes data, const std::array<std::uint8_t, N>& magic) {
    return data.size() >= N && std::equal(magic.begin(), magic.end(), data.begin());
}

constexpr std::array<std::uint8_t, 8> k_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The third byte already belongs to the marker after the two-byte start of image, which is why
// check_jpeg begins at offset 2.
constexpr std::array<std::uint8_t, 3> k_jpeg = {0xFF, 0xD8, 0xFF};
// An icon directory: reserved 0, type 1 (icon).
constexpr std::array<std::uint8_t, 4> k_ico = {0, 0, 1, 0};
constexpr std::array<std::uint8_t, 2> k_bmp = {'B', 'M'};
// Stops before the version digits, so GIF87a and GIF89a both match.
constexpr std::array<std::uint8_t, 4> k_gif = {'G', 'I', 'F', '8'};

// Big-endian read of four bytes; the caller guarantees that at + 3 is inside the data. Each byte
// is widened before the shift, since a byte of 0x80 or more shifted by 24 as a plain int would
// reach the sign bit.
std::uint32_t be32(Bytes d, std::size_t at) {
    return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 | std::uint32_t{d[at + 2]} << 8 |
           d[at + 3];
}
std::uint16_t be16(Bytes d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}
std::uint32_t le32(Bytes d, std::size_t at) {
    return std::uint32_t{d[at + 3]} << 24 | std::uint32_t{d[at + 2]} << 16 | std::uint32_t{d[at + 1]} << 8 |
           d[at];
}
// Little-endian: the bytes 0x34 0x12 give 0x1234.
std::uint16_t le16(Bytes d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at + 1] << 8 | d[at]);
}

// `what` completes a sentence, so it starts with a verb: "the PNG data" + "ends inside a chunk".
Unexpected<Error> malformed(const char* format, const std::string& what) {
    return fail(ErrorCode::InvalidInput,
                std::string("the image cannot be decoded: the ") + format + " data " + what);
}

// The declared size against the limit; zero sides have no pixels.
Result<void> check_size(std::uint64_t width, std::uint64_t height, std::size_t max_rgba_bytes) {
    if (width == 0 || height == 0) return fail(ErrorCode::InvalidInput, "the image has no pixels");
    // The product is taken in 64 bits. The largest sides the callers pass, 2^31 - 1 by 2^31, still
    // fit after the multiplication by 4, so it cannot wrap to a small number and slip under the
    // limit. A 1000 x 1000 image needs 4,000,000 bytes.
    if (width * height * 4 > max_rgba_bytes || width > 0xFFFFFFFFu || height > 0xFFFFFFFFu)
        return fail(ErrorCode::TooLarge, "the image is " + std::to_string(width) + " x " +
                                             std::to_string(height) + " pixels, more than the limit of " +
                                             std::to_string(max_rgba_bytes) + " bytes of RGBA");
    return {};
}

// The CRC-32 that PNG uses, low bit first, one table look-up per byte. The table is built on the
// first call; entry 128, for example, shifts down to 1 in seven steps and becomes 0xEDB88320 in
// the eighth.
std::uint32_t crc32(Bytes data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (auto byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Walks the chunks from the signature to IEND, requiring IHDR first and at least one IDAT. The
// caller has already matched the signature, so the data holds at least those 8 bytes.
Result<void> check_png(Bytes d, EncodedImage& out, std::size_t max) {
    std::size_t at = k_png.size();
    bool header = false;
    bool pixels = false;
    for (;;) {
        // 12 is the cost of an empty chunk: length, type and CRC at 4 bytes each. `at` never
        // passes the end of the data, so the subtraction cannot wrap.
        if (d.size() - at < 12) return malformed("PNG", "ends before its IEND chunk");
        std::uint32_t length = be32(d, at);
        // Compared by subtraction, because adding a length near 2^32 to an offset could overflow
        // where std::size_t has 32 bits.
        if (length > d.size() - at - 12) return malformed("PNG", "ends inside a chunk");
        Bytes type = d.subspan(at + 4, 4);
        Bytes body = d.subspan(at + 8, length);
        // The CRC covers the type and the body but not the length field, hence the start at + 4
        // and the size length + 4.
        if (crc32(d.subspan(at + 4, length + 4)) != be32(d, at + 8 + length))
            return malformed("PNG", "has a chunk whose CRC does not match");
        auto is = [&](const char* name) { return std::equal(type.begin(), type.end(), name); };
        if (!header) {
            // The exact length of 13 also makes the two reads from the body below stay inside it.
            if (!is("IHDR") || length != 13) return malformed("PNG", "does not start with its header");
            out.width = be32(body, 0);
            out.height = be32(body, 4);
            // PNG sides are at most 2^31 - 1.
            if (out.width > 0x7FFFFFFFu || out.height > 0x7FFFFFFFu)
                return malformed("PNG", "declares an impossible size");
            SHELL_TRY(check_size(out.width, out.height, max));
            header = true;
        } else if (is("IDAT")) {
            pixels = true;
        } else if (is("IEND")) {
            if (!pixels) return malformed("PNG", "has no pixel data");
            return {};  // what follows IEND is not part of the image
        }
        at += 12 + length;
    }
}

// Steps from marker to marker until the start of scan, taking the size from the frame header on
// the way.
Result<void> check_jpeg(Bytes d, EncodedImage& out, std::size_t max) {
    std::size_t at = 2;
    bool frame = false;
    for (;;) {
        if (d.size() - at < 4) return malformed("JPEG", "ends before its image data");
        if (d[at] != 0xFF) return malformed("JPEG", "has no marker where one must be");
        std::uint8_t marker = d[at + 1];
        // Moving by one byte makes the second 0xFF the start of the next marker, so any number of
        // fill bytes is passed over.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker, so a value below 2 is impossible
        // and the next marker lies at + 2 + length.
        std::uint16_t length = be16(d, at + 2);
        if (length < 2 || length > d.size() - at - 2) return malformed("JPEG", "ends inside a segment");
        // Frame headers use 0xC0 to 0xCF, apart from 0xC4 (Huffman tables), 0xC8 (reserved) and
        // 0xCC (arithmetic coding conditioning).
        bool is_frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (is_frame) {
            if (length < 8) return malformed("JPEG", "has a frame header too short");
            // Height comes before width here, after the length and one byte of sample precision.
            out.height = be16(d, at + 5);
            out.width = be16(d, at + 7);
            SHELL_TRY(check_size(out.width, out.height, max));
            frame = true;
        } else if (marker == 0xDA) {
            if (!frame) return malformed("JPEG", "starts a scan before its frame header");
            // The end marker after the scan: one inside an earlier segment
            // (an embedded thumbnail) does not count.
            Bytes rest = d.subspan(at + 2 + length);
            // Inside scan data a 0xFF byte is followed by a zero or a restart marker, so this pair
            // cannot be part of the compressed pixels.
            for (std::size_t i = 0; i + 1 < rest.size(); ++i)
                if (rest[i] == 0xFF && rest[i + 1] == 0xD9) return {};
            return malformed("JPEG", "ends before its end marker");
        }
        at += 2 + length;
    }
}

Result<void> check_bmp(Bytes d, EncodedImage& out, std::size_t max, bool in_icon) {
    // An icon's bitmap has no file header and twice the height (the mask).
    std::size_t base = in_icon ? 0 : 14;
    // Enough for every field of the 12-byte header; the longer kind is tested again before its
    // compression field is read.
    if (d.size() < base + 16) return malformed("BMP", "ends inside its header");
    std::uint32_t header_size = le32(d, base);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    // The oldest header kind stores its sides as unsigned 16-bit numbers, so neither can be
    // negative.
    if (header_size == 12) {
        width = le16(d, base + 4);
        height = le16(d, base + 6);
        bits = le16(d, base + 10);
    } else if (header_size >= 40) {
        if (d.size() < base + 40) return malformed("BMP", "ends inside its header");
        width = static_cast<std::int32_t>(le32(d, base + 4));
        height = static_cast<std::int32_t>(le32(d, base + 8));
        bits = le16(d, base + 14);
        compression = le32(d, base + 16);
    } else {
        return malformed("BMP", "has a header of an unknown kind");
    }
    // Held in 64 bits, so even -2^31 can be negated.
    if (height < 0) height = -height;  // rows top to bottom
    // Halved after the sign is dropped. A stored height of 1 becomes 0 and is refused by
    // check_size.
    if (in_icon) height /= 2;
    // Must come before the cast to unsigned below, which would turn a negative width into a huge
    // one.
    if (width < 0) return malformed("BMP", "declares a negative width");
    SHELL_TRY(check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), max));
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    if (in_icon) return {};  // the icon decoder checks its own entry
    std::uint32_t offset = le32(d, 10);
    if (offset > d.size()) return malformed("BMP", "ends before its pixels");
    // Uncompressed rows are a known size; compressed ones end where they say.
    bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (uncompressed && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
        // 3 units, so 12 bytes.
        std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
        if (stride * static_cast<std::uint64_t>(height) > d.size() - offset)
            return malformed("BMP", "ends before its last row of pixels");
    }
    return {};
}

// Skips a run of data sub-blocks (a length byte, then that many bytes, until a
// zero length) from `at`; the offset after them, or nothing when they run
// past the data.
std::optional<std::size_t> skip_sub_blocks(Bytes d, std::size_t at) {
    // The bytes 2, x, y, 0 at offset 5 lead to offset 8, where the zero length ends the run, and
    // the result is 9. A start at or past the end gives nothing.
    while (at < d.size()) {
        std::size_t length = d[at];
        if (length == 0) return at + 1;
        if (length > d.size() - at - 1) return std::nullopt;
        at += 1 + length;
    }
    return std::nullopt;
}

// Takes the size from the logical screen, not from the images placed on it, then walks the blocks
// up to the trailer.
Result<void> check_gif(Bytes d, EncodedImage& out, std::size_t max) {
    if (d.size() < 13) return malformed("GIF", "ends inside its header");
    out.width = le16(d, 6);
    out.height = le16(d, 8);
    SHELL_TRY(check_size(out.width, out.height, max));
    // A global colour table of 2^(n+1) entries follows when its flag is set.
    std::size_t at = 13 + ((d[10] & 0x80) ? 3u << ((d[10] & 7) + 1) : 0);
    bool frame = false;
    // A colour table that runs past the end leaves `at` beyond the data, so the loop does not
    // start and the failure after it is returned.
    while (at < d.size()) {
        std::uint8_t kind = d[at];
        if (kind == 0x3B) {  // the trailer
            if (!frame) return malformed("GIF", "holds no image");
            return {};
        }
        // Stays empty when a block's data runs out, which the test after the branches turns into a
        // failure.
        std::optional<std::size_t> next;
        if (kind == 0x21 && d.size() - at >= 2) {  // an extension: label, then sub-blocks
            next = skip_sub_blocks(d, at + 2);
        } else if (kind == 0x2C && d.size() - at >= 10) {  // an image: its place and size
            if (le16(d, at + 5) == 0 || le16(d, at + 7) == 0)
                return malformed("GIF", "has an image without pixels");
            std::uint8_t flags = d[at + 9];
            std::size_t data = at + 10 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
            // The LZW code size, then the compressed sub-blocks.
            if (data < d.size()) next = skip_sub_blocks(d, data + 1);
            frame = true;
        } else {
            // A known block too short for its fixed fields also lands here, since its length is
            // part of the conditions above.
            return malformed("GIF", "has a block of an unknown kind");
        }
        if (!next) return malformed("GIF", "ends before its trailer");
        at = *next;
    }
    return malformed("GIF", "ends before its trailer");
}

// Chooses one entry, the largest and then the deepest, and reports that image alone.
Result<void> check_ico(Bytes d, EncodedImage& out, std::size_t max) {
    if (d.size() < 6) return malformed("ICO", "ends inside its header");
    std::size_t count = le16(d, 4);
    if (count == 0) return malformed("ICO", "holds no images");
    if (d.size() < 6 + 16 * count) return malformed("ICO", "ends inside its directory");
    // `count` is no valid index, so it marks that nothing is chosen yet; the first entry then
    // always replaces it.
    std::size_t best = count;
    std::uint64_t best_area = 0;
    std::uint16_t best_bits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + 16 * i;
        std::uint32_t size = le32(d, entry + 8);
        std::uint32_t offset = le32(d, entry + 12);
        // Applies to every entry, so one bad entry refuses the whole icon even if another would
        // have been chosen.
        if (offset > d.size() || size > d.size() - offset || size < 16)
            return malformed("ICO", "has an image outside the data");
        // A side of 0 stands for 256.
        std::uint64_t area = std::uint64_t{d[entry] ? d[entry] : 256u} * (d[entry + 1] ? d[entry + 1] : 256u);
        std::uint16_t bits = le16(d, entry + 6);
        // With equal areas more bits win: 32 x 32 at 32 bits replaces 32 x 32 at 8 bits. On a full
        // tie the earlier entry stays.
        if (best == count || area > best_area || (area == best_area && bits > best_bits)) {
            best = i;
            best_area = area;
            best_bits = bits;
        }
    }
    std::size_t entry = 6 + 16 * best;
    Bytes image = d.subspan(le32(d, entry + 12), le32(d, entry + 8));
    if (starts_with(image, k_png)) {
        // From here on the result is a plain PNG, with the icon directory left out.
        out.format = EncodedFormat::Png;
        out.original = image;
        return check_png(image, out, max);
    }
    SHELL_TRY(check_bmp(image, out, max, true));
    // The chosen entry alone, so that every decoder decodes the same one.
    out.rewritten.assign(d.begin(), d.begin() + 6);
    // Both bytes of the count are set: a count of 300 is stored as 44, 1, and changing the low
    // byte alone would leave 257.
    out.rewritten[4] = 1;
    out.rewritten[5] = 0;
    // Copies the first 12 bytes of the 16-byte entry and leaves out its last field, the offset,
    // which no longer holds.
    out.rewritten.insert(out.rewritten.end(), d.begin() + static_cast<std::ptrdiff_t>(entry),
                         d.begin() + static_cast<std::ptrdiff_t>(entry + 12));
    // The new offset, little-endian: 6 bytes of header plus one 16-byte entry put the image at 22.
    const std::uint8_t at[4] = {22, 0, 0, 0};
    out.rewritten.insert(out.rewritten.end(), at, at + 4);
    out.rewritten.insert(out.rewritten.end(), image.begin(), image.end());
    return {};
}

}  // namespace

// The signatures differ in their first byte, so the order of the tests does not matter. A match
// says nothing about the rest of the data.
Result<EncodedFormat> sniff_format(std::span<const std::uint8_t> encoded) {
    if (encoded.empty()) return fail(ErrorCode::InvalidInput, "the image data is empty");
    if (starts_with(encoded, k_png)) return EncodedFormat::Png;
    if (starts_with(encoded, k_jpeg)) return EncodedFormat::Jpeg;
    if (starts_with(encoded, k_ico)) return EncodedFormat::Ico;
    if (starts_with(encoded, k_bmp)) return EncodedFormat::Bmp;
    if (starts_with(encoded, k_gif)) return EncodedFormat::Gif;
    return fail(ErrorCode::Unsupported, "the image data is not PNG, JPEG, ICO, BMP or GIF");
}

Result<EncodedImage> check_encoded_image(std::span<const std::uint8_t> encoded, std::size_t max_rgba_bytes) {
    SHELL_TRY_ASSIGN(auto format, sniff_format(encoded));
    EncodedImage out;
    // Set before the checks, because check_ico replaces both fields when the chosen entry is a
    // PNG.
    out.format = format;
    out.original = encoded;
    switch (format) {
        case EncodedFormat::Png:
            SHELL_TRY(check_png(encoded, out, max_rgba_bytes));
            break;
        case EncodedFormat::Jpeg:
            SHELL_TRY(check_jpeg(encoded, out, max_rgba_bytes));
            break;
        case EncodedFormat::Bmp:
            SHELL_TRY(check_bmp(encoded, out, max_rgba_bytes, false));
            break;
        case EncodedFormat::Gif:
            SHELL_TRY(check_gif(encoded, out, max_rgba_bytes));
            break;
        case EncodedFormat::Ico:
            SHELL_TRY(check_ico(encoded, out, max_rgba_bytes));
            break;
    }
    return out;
}

}  // namespace shell
