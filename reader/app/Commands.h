// The reader's command object: every user action ends in one of its
// numbered commands.
#pragma once

namespace lm {

class CommandDispatcher {
 public:
  void initCommands();  // logs "init> 1"
  void freeCommands();  // logs "free> 1"
};

}  // namespace lm
