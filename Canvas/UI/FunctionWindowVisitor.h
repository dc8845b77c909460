#pragma once

#include "Canvas/UI/Frame.h"

#include <functional>
#include <utility>

namespace UI {

// A window visit made of two functions; an empty `before` continues without
// a call, `after` must be given.
class FunctionWindowVisitor : public Frame::WindowVisitor {
public:
    using Function = std::function<Result(Window& window)>;

    FunctionWindowVisitor(Function after, Function before = {})
        : m_after(std::move(after))
        , m_before(std::move(before)) {}

    Result visitBefore(Window& window) override { return m_before ? m_before(window) : Continue; }
    Result visitAfter(Window& window) override { return m_after(window); }

private:
    Function m_after;
    Function m_before;
};

} // namespace UI
