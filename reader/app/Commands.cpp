#include "app/Commands.h"

#include "app/Log.h"

namespace lm {

void CommandDispatcher::initCommands() { logCommand(QStringLiteral("init> 1")); }

void CommandDispatcher::freeCommands() { logCommand(QStringLiteral("free> 1")); }

}  // namespace lm
