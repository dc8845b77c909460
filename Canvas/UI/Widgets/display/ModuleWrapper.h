#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <vector>

namespace UI {

class Box;

// A container in three horizontal bands: a header at the top, the controls
// area in the middle and a footer at the bottom, each a Box with its own
// background colour. Code hands it windows for the header (left-aligned,
// right-aligned, or one centred title) and the footer (left- or
// right-aligned); the wrapper moves them under the band and lines them up,
// vertically centred, a padding from the band's ends and a spacing apart.
// Left windows run left to right from the padding, right windows right to
// left from the far end.
//
// Heights, paddings, spacings and colours are the "Module Wrapper ..."
// properties, whose defaults come from the style class "ModuleWrapper". The
// heights, paddings and spacings exist only when the style sheet has them;
// a missing one counts as 0, so without a sheet the controls area fills the
// wrapper. The bands are laid out again whenever the wrapper's geometry or
// one of those properties changes, or a window is added or taken.
//
// Handed-over windows become children of a band and are deleted with it; a
// window deleted earlier leaves its list.
//
// User-interface thread only.
class ModuleWrapper : public Window {
public:
    ModuleWrapper(Frame& frame, Window* parent, const String& name);
    ~ModuleWrapper() override;

    void addHeaderLeftWindow(Window* window);
    void addHeaderRightWindow(Window* window);
    void addFooterLeftWindow(Window* window);
    void addFooterRightWindow(Window* window);
    // Centred in the header; its layout save mode is left alone.
    void setHeaderTitleWindow(Window* window);
    // The last window of the list, which leaves the list and stays a child
    // of the header; null, changing nothing, when the list is empty.
    Window* takeLastHeaderLeftWindow();
    Window* takeLastHeaderRightWindow();

    // -100 darkest to 100 lightest, for the three bands.
    void setBrightness(float brightness);

    Box& headerBox() const { return *m_headerBox; }
    Box& controlsBox() const { return *m_controlsBox; }
    Box& footerBox() const { return *m_footerBox; }
    Window* headerTitle() const { return m_headerTitle; }
    const std::vector<Window*>& headerLeftWindows() const { return m_headerLeft; }
    const std::vector<Window*>& headerRightWindows() const { return m_headerRight; }
    const std::vector<Window*>& footerLeftWindows() const { return m_footerLeft; }
    const std::vector<Window*>& footerRightWindows() const { return m_footerRight; }

    void geometryChanged() override;

protected:
    // Called whenever "Module Wrapper Tint Color" changes; nothing here.
    virtual void setTint(checked_value<std::uint32_t> tint) {}
    virtual void layoutBody();
    virtual void layoutHeader();
    virtual void layoutFooter();

    // The value of one of the unsigned properties; 0 when it is missing.
    unsigned int metric(const char* property) const;

private:
    void adopt(Window* window, Box& band, std::vector<Window*>& list);
    Window* takeLast(std::vector<Window*>& list);
    void forget(Window* window);
    // Lines up a band's left and right windows, in the band's coordinates.
    void placeRow(const std::vector<Window*>& left, const std::vector<Window*>& right, int width, int height,
                  unsigned int padding, unsigned int spacing) const;
    void addColorProperty(const char* property, Box* box);
    void addMetricProperty(const char* property, bool relayoutsHeader, bool relayoutsFooter);

    Box* m_headerBox = nullptr;
    Box* m_controlsBox = nullptr;
    Box* m_footerBox = nullptr;
    Window* m_headerTitle = nullptr;
    std::vector<Window*> m_headerLeft;
    std::vector<Window*> m_headerRight;
    std::vector<Window*> m_footerLeft;
    std::vector<Window*> m_footerRight;
};

} // namespace UI
