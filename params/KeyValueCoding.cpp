/*
 * Resolves dotted key paths by looking up one key per container and recursing into the result; the
 * base class itself has no keys.
 */
#include "params/KeyValueCoding.h"

namespace Controller {

boost::any KeyValueCoding::valueForKey(const String&) {
    return {};
}

boost::any KeyValueCoding::valueForKeyPath(const String& keyPath) {
    const checked_value<unsigned int> dot = keyPath.indexOf('.');
    if (!dot)
        return valueForKey(keyPath);

    // For "a.b.c" the head is "a" and the tail "b.c", left to the next container.
    const String head = keyPath.left(dot.value);
    const String tail = keyPath.mid(dot.value + 1);
    const boost::any value = valueForKey(head);
    KeyValueCoding* const* next = boost::any_cast<KeyValueCoding*>(&value);
    if (!next || !*next)
        return {};
    return (*next)->valueForKeyPath(tail);
}

std::set<String> KeyValueCoding::allKeys() {
    return {};
}

} // namespace Controller
