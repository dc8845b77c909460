#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"

#include "Canvas/UI/Tamsel/pictures/GammaHandler.h"

#include "Canvas/UI/Widgets/display/Bitmap.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI::Tamsel {

namespace {

const char* const kTintColor = "Module Wrapper Tint Color";
const char* const kHeaderSpacing = "Module Wrapper Header Spacing";
// The title's left offset without an image. The footer's padding, as the
// family has always placed it; the shipped sheet gives both paddings 10.
const char* const kTitlePadding = "Module Wrapper Footer Padding";

// The canvas font the family writes wrapper titles in.
constexpr unsigned int kTitleFont = 5;
// Below the image's bottom edge, where the title's baseline area ends.
constexpr int kTitleDrop = 4;

// Anchors of Window::moveAnchored.
constexpr std::uint32_t kBottomLeft = 2;
constexpr std::uint32_t kLeftCentre = 7;

} // namespace

ModuleWrapper::ModuleWrapper(Frame& frame, Window* parent, const String& name,
                             checked_value<String> imageName)
    : UI::ModuleWrapper(frame, parent, name) {
    m_headerImage = new Bitmap(frame, this, name + " Header Image", InternalPart);
    m_headerTitleText =
        new Text(frame, this, name + " Header Title", String(""), kTitleFont, InternalPart, {}, {}, {}, true);
    m_gammaHandler = std::make_unique<GammaHandler>(false, frame);
    m_gammaHandler->gammaChanged.connectM([this] { setBrightness(m_gammaHandler->correctionValue()); },
                                          *this);
    // A setting already in force when the wrapper is made.
    if (std::abs(m_gammaHandler->correctionValue()) >= std::numeric_limits<float>::epsilon())
        setBrightness(m_gammaHandler->correctionValue());
    setHeaderImage(imageName);
    addHeaderLeftWindow(m_headerImage);
    m_headerTitleText->reparent(m_headerImage->parent());
    setTint(tint());
    layoutHeader();
}

ModuleWrapper::~ModuleWrapper() = default;

checked_value<std::uint32_t> ModuleWrapper::tint() const {
    return getProperty<checked_value<unsigned int>>(kTintColor).valueOr({});
}

void ModuleWrapper::setHeaderImage(checked_value<String> imageName) {
    if (imageName.valid) {
        m_headerImage->setImage(imageName.value);
        m_headerImage->show();
        const checked_value<std::uint32_t> color = tint();
        if (color.valid)
            m_headerImage->setTintColor(color);
    } else {
        m_headerImage->hide();
    }
    layoutHeader();
}

void ModuleWrapper::setHeaderTitle(const String& title) {
    m_headerTitleText->setText(title);
    layoutHeader();
}

void ModuleWrapper::setTint(checked_value<std::uint32_t> tint) {
    if (!tint.valid || !m_headerImage)
        return;
    m_headerImage->setTintColor(tint);
    m_headerTitleText->setColor(tint.value);
}

void ModuleWrapper::layoutHeader() {
    UI::ModuleWrapper::layoutHeader();
    if (!m_headerTitleText)
        return;
    if (m_headerImage->isVisible()) {
        // After the header's left row (the image first of all), so that
        // buttons the product keeps there stay clear of it.
        const Rect& image = m_headerImage->rect();
        int right = image.right;
        for (const Window* window : headerLeftWindows()) {
            if (window->isVisible() && window->parent() == m_headerImage->parent())
                right = std::max(right, window->rect().right);
        }
        m_headerTitleText->moveAnchored(right + static_cast<int>(metric(kHeaderSpacing)),
                                        image.bottom + kTitleDrop, kBottomLeft);
    } else {
        m_headerTitleText->moveAnchored(static_cast<int>(metric(kTitlePadding)), headerBox().height() / 2,
                                        kLeftCentre);
    }
}

} // namespace UI::Tamsel
