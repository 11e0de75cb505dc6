// Text from files (paths, names, tokens) as it is shown on a console or in
// a message: every control character (below 0x20, and 0x7f) is written as
// \xHH, so a file can never move the cursor, clear the screen or retitle
// the terminal of the user who runs it. Other bytes are left as they are:
// UTF-8 names stay readable. Only messages use it; files keep their bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out.push_back(c);
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        out += escape;
    }
    return out;
}
