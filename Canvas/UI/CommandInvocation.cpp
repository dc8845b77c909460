/*
 * Stores the command name as its own String but the sender as a bare pointer it never deletes.
 */
#include "Canvas/UI/CommandInvocation.h"

namespace Command {

CommandInvocation::CommandInvocation(const String& commandName, UI::Window* sender)
    : m_commandName(commandName)
    , m_sender(sender) {}

CommandInvocation::~CommandInvocation() = default;

} // namespace Command
