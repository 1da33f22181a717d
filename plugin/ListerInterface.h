// The lister plug-in interface as a file manager loads it on Linux: plain C
// functions with the C calling convention; a window is the host toolkit's
// widget pointer (a QWidget* in a Qt host).
#pragma once

#define LUMORA_LISTER_EXPORT extern "C" __attribute__((visibility("default")))

using ListerWindow = void*;

// Commands of ListSendCommand.
constexpr int kListerCommandCopy = 1;
constexpr int kListerCommandSelectAll = 3;

// In the order of the interface's ordinals.
LUMORA_LISTER_EXPORT int ListGetDetectString(char* detectString, int maxLength);
LUMORA_LISTER_EXPORT ListerWindow ListLoad(ListerWindow parent, char* fileName, int showFlags);
LUMORA_LISTER_EXPORT ListerWindow ListLoadW(ListerWindow parent, char16_t* fileName, int showFlags);
LUMORA_LISTER_EXPORT int ListSearchDialog(ListerWindow listWindow, int findNext);
LUMORA_LISTER_EXPORT int ListSendCommand(ListerWindow listWindow, int command, int parameter);
