/*
 * Maps command names to shared entries that each carry a handler signal; invoke() finds the entry
 * and emits on it.
 */
#include "Canvas/UI/CommandManager.h"

namespace Command {

CommandManager::CommandManager() = default;
CommandManager::~CommandManager() = default;

CommandManager::Handlers& CommandManager::registerCommand(const String& name) {
    // For a new name operator[] inserts a null pointer, which is filled just below; a known name
    // keeps its entry.
    std::shared_ptr<Entry>& entry = m_commands[name];
    if (!entry)
        entry = std::make_shared<Entry>(name);
    return entry->handlers;
}

bool CommandManager::hasCommand(const String& name) const {
    return m_commands.find(name) != m_commands.end();
}

void CommandManager::unregisterCommand(const String& name) {
    m_commands.erase(name);
}

bool CommandManager::invoke(const CommandInvocation& invocation) {
    const auto it = m_commands.find(invocation.commandName());
    if (it == m_commands.end())
        return false;
    // Held for the emission: a handler may unregister this very command.
    const std::shared_ptr<Entry> command = it->second;
    // One flag goes by reference through the whole emission, so a later handler sees, and can
    // overwrite, what an earlier one set.
    bool handled = false;
    command->handlers.emit(invocation, handled);
    return handled;
}

} // namespace Command
