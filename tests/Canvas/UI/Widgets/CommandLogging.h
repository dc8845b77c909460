#pragma once

#include "Canvas/UI/CommandInvocation.h"

#include <string>
#include <utility>

namespace WidgetTest {

// A widget that logs the commands it is asked to run as "[name]" instead of
// passing them to the frame, so that tests see where in a click they run.
template <typename Base>
class CommandLogging : public Base {
public:
    template <typename... Args>
    explicit CommandLogging(std::string& log, Args&&... args)
        : Base(std::forward<Args>(args)...)
        , m_log(log) {}

    bool handleCommand(const Command::CommandInvocation& invocation) override {
        m_log += "[" + invocation.commandName().toStdString() + "]";
        return true;
    }

private:
    std::string& m_log;
};

} // namespace WidgetTest
