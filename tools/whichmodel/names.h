// File names as the tool shows them: a name may hold any bytes but '/' and NUL.
#pragma once

#include <string>
#include <string_view>

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view text);

// The name as it is when it is valid UTF-8 without control characters; otherwise quoted as a
// POSIX shell's $'...' quoting reads it back: \n, \t, \r, \\, \' and \xHH for every other
// control byte and every byte that is not part of valid UTF-8. Pasted into bash or zsh, it
// names the file again.
std::string shownName(std::string_view name);

// Standard base64, with padding.
std::string base64(std::string_view bytes);
