/*
 * Draws a tab from two stretchable images and a caption child, and reports presses through
 * `clicked`. Properties drive the looks: a change of an image or margin rebuilds both backgrounds,
 * while caption, font and offsets are passed on to the child text window. Input handlers only emit
 * `clicked`; the active state changes through setActive(), which recolours the caption and
 * repaints. The caption colour depends on the active and the enabled state together, so each path
 * that changes either one ends in updateCaptionColor().
 */
#include "Canvas/UI/Widgets/buttons/Tab.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Widgets/common/StretchableBits.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

namespace UI {

namespace {

const char* const kTabCaptionX = "Caption X Offset";
const char* const kTabCaptionY = "Caption Y Offset";
const char* const kTabCaption = "Caption";
const char* const kTabImageActive = "Image Active";
const char* const kTabImageInactive = "Image Inactive";
// The order matters: rebuildBackgrounds() reads the margins by index and passes them on as left,
// right, top, bottom.
const char* const kTabMargins[] = {"Image Margin Left", "Image Margin Right", "Image Margin Top",
                                   "Image Margin Bottom"};
const char* const kTabCaptionFont = "Caption Font";

constexpr std::uint32_t kTabCaptionActive = 0xFFFFFFFFu;
constexpr std::uint32_t kTabCaptionInactive = 0xFFAFAFAFu;

} // namespace

Tab::Tab(Frame& frame, Window* parent, const String& name, const String& caption,
         checked_value<unsigned int> captionFont)
    : Window(frame, parent, name) {
    // The caption child is created further down, so m_captionText is still null while these are
    // registered; the callbacks that use it test it first.
    bindStyledProperty(*this, kTabCaptionX, "Int", m_captionXOffset, 0, [this] { moveCaption(true); });
    bindStyledProperty(*this, kTabCaptionY, "Int", m_captionYOffset, 0, [this] { moveCaption(false); });
    watchStyledProperty<String>(*this, kTabCaption, "String", String(), [this] {
        if (m_captionText)
            setOwnProperty<String>(*m_captionText, "Text",
                                   getProperty<String>(kTabCaption).valueOr(String()));
        // While the constructor runs, this virtual call reaches Tab's own empty version, so a
        // subclass is not told of the initial caption.
        captionChanged();
    });
    for (const char* image : {kTabImageActive, kTabImageInactive}) {
        watchStyledProperty<String>(*this, image, "Image", String(""), &Tab::rebuildBackgrounds);
    }
    for (const char* margin : kTabMargins) {
        watchStyledProperty<unsigned int>(*this, margin, "UInt", 0u, &Tab::rebuildBackgrounds);
    }
    watchStyledProperty<unsigned int>(*this, kTabCaptionFont, "UInt", 0u, &Tab::applyCaptionFont);

    m_captionText = new Text(frame, this, "Tab Text", String(""), captionFont, InternalPart);
    // Set after the child exists, since the "Caption" callback copies the text only when
    // m_captionText is there.
    setOwnProperty<String>(*this, kTabCaption, caption);
    setLayoutOrigin(LayoutCreated);
    updateCaptionColor();
}

Tab::~Tab() = default;

void Tab::setActive(bool active) {
    // Setting the state it already has causes no recolouring and no repaint.
    if (active == m_active)
        return;
    m_active = active;
    updateCaptionColor();
    invalidate();
}

void Tab::simulateClick() {
    const Point centre{width() / 2, height() / 2};
    // This press is what emits `clicked`, once; both calls are virtual, so a subclass's own
    // handling takes part too.
    leftButtonDown(centre, 0);
    leftButtonUp(centre, 0);
}

void Tab::updateCaptionColor() {
    if (!m_captionText)
        return;
    const std::uint32_t color = m_active && isEnabled() ? kTabCaptionActive : kTabCaptionInactive;
    m_captionText->setColor(color);
    // Both caption colours have 0xFF as their top byte, so this sets the child's alpha to 255.
    m_captionText->setAlphaProperty(std::uint8_t(color >> 24));
}

void Tab::draw(DrawContext& dc) {
    // The inactive image decides whether there is a background at all. An active tab without
    // active bits uses the inactive ones.
    if (m_inactiveBits) {
        const std::shared_ptr<StretchableBits>& bits =
            m_active && m_activeBits ? m_activeBits : m_inactiveBits;
        if (bits->renderedImage())
            dc.drawImage(bits->renderedImage(), Point{0, 0}, drawAlpha());
    }
    Window::draw(dc);
}

void Tab::enabledChanged(bool) {
    updateCaptionColor();
}

void Tab::geometryChanged() {
    // Either slot may be null, as a background exists only once an image name has been found for
    // it.
    for (const std::shared_ptr<StretchableBits>& bits : {m_inactiveBits, m_activeBits})
        if (bits)
            bits->setSize(width(), height());
}

void Tab::alphaChanged() {
    updateCaptionColor();
}

bool Tab::leftButtonDown(Point, std::uint32_t) {
    // The click is raised on the press, without waiting for a release.
    clicked.emit();
    return true;
}

bool Tab::keyDown(std::uint32_t key, std::uint32_t, bool) {
    if (key != kKeypadEnter)
        return false;
    clicked.emit();
    return true;
}

void Tab::rebuildBackgrounds() {
    const String inactiveName = getProperty<String>(kTabImageInactive).valueOr(String(""));
    int margins[4];
    for (int i = 0; i < 4; ++i)
        margins[i] = int(getProperty<unsigned int>(kTabMargins[i]).valueOr(0u));
    // An empty name falls back to the inactive image: with "a" as inactive and no active name,
    // both slots are built from "a". If that is empty as well, the slot keeps what it held.
    auto rebuild = [&](std::shared_ptr<StretchableBits>& slot, const char* property) {
        String name = getProperty<String>(property).valueOr(String(""));
        if (name.isEmpty())
            name = inactiveName;
        if (name.isEmpty())
            return;
        slot = std::make_shared<StretchableBits>(name, margins[0], margins[1], margins[2], margins[3], 1.0f);
        // New bits do not know the tab's size yet; later changes reach them through
        // geometryChanged().
        slot->setSize(width(), height());
    };
    rebuild(m_inactiveBits, kTabImageInactive);
    rebuild(m_activeBits, kTabImageActive);
}

void Tab::moveCaption(bool horizontally) {
    if (!m_captionText)
        return;
    const Rect& r = m_captionText->rect();
    m_captionText->setGeometry(horizontally ? m_captionXOffset : r.left,
                               horizontally ? r.top : m_captionYOffset, m_captionText->width(),
                               m_captionText->height());
}

void Tab::applyCaptionFont() {
    const checked_value<unsigned int> font = getProperty<unsigned int>(kTabCaptionFont);
    if (m_captionText && font.valid) {
        m_captionText->setFont(font.value);
        invalidate();
    }
}

} // namespace UI
