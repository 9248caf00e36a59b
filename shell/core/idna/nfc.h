#pragma once

// Unicode Normalization Form C.

#include <string>

namespace shell::idna {

// Replaces `text` with its NFC form.
void to_nfc(std::u32string& text);
// True if `text` is in NFC.
bool is_nfc(const std::u32string& text);

}  // namespace shell::idna
