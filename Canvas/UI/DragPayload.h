#pragma once

#include "Canvas/UI/DIBits.h"
#include "params/UI/Point.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace UI {

// What a window offers when it starts a drag: its data by format name, as
// text or as bytes (a name with both offers only the text), made when the
// drag starts; and an optional picture that follows the pointer, held at
// the hot spot.
struct DragPayload {
    std::map<String, std::function<String()>> textProviders;
    std::map<String, std::function<void(std::vector<std::uint8_t>& bytes)>> byteProviders;
    std::shared_ptr<DIBits> image;
    Point hotSpot;
};

} // namespace UI
