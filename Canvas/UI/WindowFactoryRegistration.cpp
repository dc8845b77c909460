/*
 * Collects registrar functions in one process-wide list and runs them, in the order they were
 * added, on whichever factory applyTo is given.
 */
#include "Canvas/UI/WindowFactoryRegistration.h"

#include <algorithm>
#include <vector>

namespace UI {

namespace {

std::vector<WindowFactoryRegistration::Registrar>& registrars() {
    // Built on the first call, so add also works from a static initialiser in another source file.
    static std::vector<WindowFactoryRegistration::Registrar> added;
    return added;
}

} // namespace

void WindowFactoryRegistration::add(Registrar registrar) {
    std::vector<Registrar>& added = registrars();
    if (registrar && std::find(added.begin(), added.end(), registrar) == added.end())
        added.push_back(registrar);
}

void WindowFactoryRegistration::remove(Registrar registrar) {
    std::erase(registrars(), registrar);
}

void WindowFactoryRegistration::applyTo(WindowFactory& factory) {
    for (Registrar registrar : registrars())
        registrar(factory);
}

} // namespace UI
