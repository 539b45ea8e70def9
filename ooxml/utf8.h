#pragma once

// Well-formed UTF-8, checked on bytes: for parts whose text must be UTF-8, and for file names the
// system hands over as bytes.

#include <cstddef>

namespace ooxml {

// The length of the well-formed UTF-8 sequence that starts at data (of size bytes), 1 to 4; 0 when
// none does: a stray continuation byte, a cut sequence, an overlong form, a surrogate, or a code
// point above U+10FFFF.
std::size_t utf8SequenceLength(const unsigned char *data, std::size_t size);

// Whether all of data is well-formed UTF-8.
bool isValidUtf8(const char *data, std::size_t size);

} // namespace ooxml
