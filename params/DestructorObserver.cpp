/*
 * Ties a signal's life to an object: made in the constructor, emitted while dying.
 */
#include "params/DestructorObserver.h"

DestructorObserver::DestructorObserver()
    : destructionSignal(std::make_shared<Signal<>>()) {}

DestructorObserver::~DestructorObserver() {
    if (destructionSignal)
        destructionSignal->emit();
    destructionSignal.reset();
}
