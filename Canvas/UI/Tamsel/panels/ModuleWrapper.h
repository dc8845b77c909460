#pragma once

#include "Canvas/UI/Widgets/display/ModuleWrapper.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class Bitmap;
class Text;

namespace Tamsel {

class GammaHandler;

// The family's three-band wrapper: a header image as the header's first
// left window and a title beside it, both tinted with "Module Wrapper Tint
// Color". The title sits with its bottom-left corner a header spacing right
// of the image and 4 pixels below it; with no image shown it sits at the
// band's left, vertically centred. A tint change to no colour leaves the
// last tint. The bands' brightness follows the frame's "GammaCorrection"
// setting.
//
// User-interface thread only.
class ModuleWrapper : public UI::ModuleWrapper {
public:
    // imageName: the header image in the resource archive; without one the
    // image is hidden.
    ModuleWrapper(Frame& frame, Window* parent, const String& name, checked_value<String> imageName = {});
    ~ModuleWrapper() override;

    void setHeaderImage(checked_value<String> imageName);
    void setHeaderTitle(const String& title);

    Bitmap& headerImage() const { return *m_headerImage; }
    Text& headerTitleText() const { return *m_headerTitleText; }

protected:
    void setTint(checked_value<std::uint32_t> tint) override;
    void layoutHeader() override;

private:
    checked_value<std::uint32_t> tint() const;

    Bitmap* m_headerImage = nullptr;
    Text* m_headerTitleText = nullptr;
    std::unique_ptr<GammaHandler> m_gammaHandler;
};

} // namespace Tamsel
} // namespace UI
