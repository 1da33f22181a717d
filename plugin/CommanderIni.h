// The file manager's settings file, named by the environment variable
// COMMANDER_INI: whether its lister opens maximised.
#pragma once

#include <string>
#include <string_view>

namespace lumext {

// The value of a key in a section of INI text (names compared without
// regard to ASCII case, blanks around names and values dropped), cut to the
// file manager's 260 characters; empty when absent. Text in UTF-16 (with
// its byte-order mark) is read for its ASCII characters.
std::string iniValue(std::string_view text, std::string_view section, std::string_view key);

// Whether [Lister] Maximized of the file named by COMMANDER_INI holds a '1'.
bool listerMaximized();

}  // namespace lumext
