#pragma once

// Base of objects that are never copied (streams, threads, windows, elements,
// anything that owns a system resource or is referred to by address). Derive
// from it privately or publicly; copying and moving the derived class is then
// impossible unless it declares its own operations.
class noncopyable {
public:
    noncopyable(const noncopyable&) = delete;
    noncopyable& operator=(const noncopyable&) = delete;

protected:
    noncopyable() = default;
    ~noncopyable() = default;
};
