// htmlEntityMap: the engine-wide table of named character references (the
// 252 of HTML 4.01 and "apos"), from name to one UTF-16 unit.
//
// The table fills itself when the library loads and empties itself when it
// unloads; buildEntityTable and clearEntityTable may also be called by the
// library's load hook (building twice is harmless). It is read-only between
// the two, so any thread may look names up.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace lm {

inline constexpr size_t kEntityCount = 253;

extern std::unordered_map<std::u16string, char16_t> htmlEntityMap;

void buildEntityTable();
void clearEntityTable();

// The unit of a name (case-sensitive, without '&' and ';'); 0 when unknown.
char16_t lookupEntity(const std::u16string& name);

}  // namespace lm
