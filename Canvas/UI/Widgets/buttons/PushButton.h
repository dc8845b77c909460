#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Widgets/buttons/Button.h"

#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class DIBits;
class MultiText;

// The captioned push button: a filled, outlined rectangle with a centred
// caption (optionally pre-rendered into an image), an optional label window
// above it in the button's parent, four colours and an undo description
// ("UndoPrefix: value units") announced on every release.
//
// The label window is a sibling, not a child: it never takes part in the
// button's drawing or hit testing, and the button deletes it.
//
// User-interface thread only.
class PushButton : public Button {
public:
    PushButton(Frame& frame, Window* parent, const String& name, checked_value<String> caption = {},
               checked_value<String> label = {}, checked_value<std::uint32_t> borderColor = {},
               checked_value<std::uint32_t> fillColor = {});
    ~PushButton() override;

    virtual void fillColorChanged();
    virtual void captionColorChanged();
    virtual void labelColorChanged();
    virtual void borderColorChanged();
    virtual void drawCaption(DrawContext& dc);
    virtual void drawIcon(DrawContext& dc);
    virtual std::uint8_t iconAlpha() { return drawAlpha(); }
    virtual std::uint32_t captionColor() { return m_captionColor; }
    virtual std::uint32_t fillColor() { return m_fillColor; }
    virtual std::uint32_t borderColor() { return m_borderColor; }
    virtual std::uint32_t labelColor() { return m_labelColor; }
    // The value part of the undo description; none here.
    virtual String undoValueText() { return String(); }

    void setCaption(const String& caption) override;
    void setCaptionFont(unsigned int font);
    unsigned int captionFont() const { return m_captionFont; }
    // The pictures drawn over the face: the normal one, and the one while
    // pressed (either may be null), each moved by its offset.
    void setIcons(std::shared_ptr<DIBits> normal, std::shared_ptr<DIBits> pressed, Point normalOffset,
                  Point pressedOffset);
    const std::shared_ptr<DIBits>& normalIcon() const { return m_normalIcon; }
    const std::shared_ptr<DIBits>& pressedIcon() const { return m_pressedIcon; }
    Point normalIconOffset() const { return m_normalIconOffset; }
    Point pressedIconOffset() const { return m_pressedIconOffset; }
    int captionTextWidth() const;
    String captionText() const;
    String labelText() const;
    MultiText* labelWindow() const { return m_label; }
    const std::shared_ptr<DIBits>& preRenderedCaption() const { return m_preRendered; }

    void draw(DrawContext& dc) override;
    String accessibleTypeName() override { return String("PushButton"); }
    String accessibleValue() override { return captionText(); }
    String accessibleName() override;
    std::optional<String> accessibleCurrentValue() override { return captionText(); }
    std::optional<String> accessibleKeyboardShortcut() override { return String("Enter"); }
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorsRefreshed() override;
    void scaleChanged() override;

protected:
    void dropPreRenderedCaption() { m_preRendered.reset(); }
    // Renders the caption into a picture when "Enable Pre-rendered Caption
    // Text" asks for one and there is none yet.
    void prepareCaptionImage();
    float frameScale() const;

private:
    void textPropertyChanged(const char* property);
    void labelTextChanged();
    void createLabel(const String& text);
    void placeLabel();
    void announceUndo();
    std::uint32_t colorProperty(const char* property) const;
    // Copies a colour property into its member; true when it changed.
    bool takeColor(const char* property, std::uint32_t& member);

    std::uint32_t m_captionColor = 0xFFFFFFFFu;
    std::uint32_t m_labelColor = 0xFFFFFFFFu;
    std::shared_ptr<DIBits> m_preRendered;
    std::shared_ptr<DIBits> m_normalIcon;
    std::shared_ptr<DIBits> m_pressedIcon;
    unsigned int m_captionFont = 0;
    Point m_normalIconOffset;
    Point m_pressedIconOffset;
    // Deleted by this button; cleared should anything else delete it.
    OwnedPart<MultiText> m_label;
    std::int32_t m_labelJustification = 0;
    std::uint32_t m_borderColor;
    std::uint32_t m_fillColor;
    bool m_elideCaption = false;
};

} // namespace UI
