// Byte pairs of the East Asian double-byte code pages to UTF-16: 932
// (Japanese), 936 (Simplified Chinese, the two-byte part of GBK), 949
// (Korean, Unified Hangul Code) and 950 (Traditional Chinese, Big5).
//
// Only the low eight bits of each argument count. The answer is 0 when the
// pair has no character, in the user-defined areas included; no value in
// U+E400..U+E7FF (the document model's in-band codes) is ever answered.
// Which bytes are lead bytes is for the callers to decide.
#pragma once

namespace lm {

char16_t cp932ToUnicode(unsigned lead, unsigned trail);
char16_t cp936ToUnicode(unsigned lead, unsigned trail);
char16_t cp949ToUnicode(unsigned lead, unsigned trail);
char16_t cp950ToUnicode(unsigned lead, unsigned trail);

}  // namespace lm
