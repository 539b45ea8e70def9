/*
 * Walks the bytes sequence by sequence: utf8SequenceLength() judges the one at hand, and
 * isValidUtf8() steps on by its length until the end or the first 0.
 */
#include "ooxml/utf8.h"

#include <cstdint>
#include <cstring>

namespace ooxml {

std::size_t utf8SequenceLength(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned char c = data[0];
    if (c < 0x80)
        return 1;
    std::size_t length;
    // Only the second byte's range depends on the lead. After E0 it starts at A0, since E0 80 80
    // would be overlong; after ED it ends at 9F, which shuts out surrogates (ED A0 80 would be
    // U+D800).
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is compared first, so data[1] is read only when it is there.
    if (size < length || data[1] < low || data[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((data[k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

bool isValidUtf8(const char *data, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    std::size_t i = 0;
    while (i < size) {
        // Plain ASCII, eight bytes at a time.
        if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // No high bit in the eight bytes means they are all ASCII, in either byte order.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t length = utf8SequenceLength(p + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace ooxml
