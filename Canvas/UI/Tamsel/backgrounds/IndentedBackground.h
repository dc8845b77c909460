#pragma once

#include "Canvas/UI/Tamsel/pictures/NinePartImage.h"

namespace UI::Tamsel {

// The sunken panel behind the family's list box: the nine pictures of
// "png/IndentedBackground", following the frame's gamma setting.
//
// User-interface thread only.
class IndentedBackground : public NinePartImage {
public:
    static constexpr const char* kImageBase = "png/IndentedBackground";

    IndentedBackground(Frame& frame, Window* parent, const String& name);
    ~IndentedBackground() override;
};

} // namespace UI::Tamsel
