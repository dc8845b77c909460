/*
 * Adds an icon and a prompt to the edit box. Two styled properties set the prompt's colour and
 * text, while geometryChanged lays the prompt exactly over the edit's text, to the right of the
 * icon. Whether the prompt shows is decided in draw, from the current text.
 */
#include "Canvas/UI/Tamsel/text/SearchEditBox.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

const char* const kPromptColor = "Prompt Color";
const char* const kPromptText = "Prompt Text";

} // namespace

SearchEditBox::SearchEditBox(Frame& frame, Window* parent, const String& name, const String& text)
    : EditBox(frame, parent, name, text)
    , m_zoomIcon(Image::create(kIconName)) {
    setAlignment(0);
    invalidate();
    m_promptText =
        new Text(frame, this, name + " Prompt text", String("Search"), {}, InternalPart, {}, {}, {}, true);
    watchStyledProperty<unsigned int>(*this, kPromptColor, "Color", frame.defaultColors()[2],
                                      [this] { onPromptColorChanged(); });
    // Applies the starting value, since the registration above does not ask for its handler at the
    // start.
    onPromptColorChanged();
    watchStyledProperty<String>(*this, kPromptText, "String", String("Search"),
                                [this] { onPromptTextChanged(); });
    onPromptTextChanged();
    // Calls made while EditBox was being constructed reached only its own version, so the icon's
    // room is made here.
    geometryChanged();
}

SearchEditBox::~SearchEditBox() = default;

int SearchEditBox::iconWidth() const {
    // A negative size counts as 0, which leaves no room for the icon and keeps draw from painting
    // it.
    return std::max(m_zoomIcon->width(), 0);
}

int SearchEditBox::iconHeight() const {
    return std::max(m_zoomIcon->height(), 0);
}

void SearchEditBox::onPromptColorChanged() {
    m_promptText->setColor(getProperty<unsigned int>(kPromptColor).valueOr(0u));
    invalidate();
}

void SearchEditBox::onPromptTextChanged() {
    m_promptText->setText(getProperty<String>(kPromptText).valueOr(String("")));
    invalidate();
}

void SearchEditBox::geometryChanged() {
    EditBox::geometryChanged();
    Text* text = textWindow();
    if (!text || !m_promptText)
        return;
    // Keeps the top that EditBox has just centred and changes only the left edge.
    text->move(iconWidth(), text->rect().top);
    m_promptText->move(text->rect().left, text->rect().top);
}

void SearchEditBox::draw(DrawContext& dc) {
    const bool empty = getText().isEmpty();
    // show and hide are called only when the state has to change.
    if (empty && !m_promptText->isVisible())
        m_promptText->show();
    else if (!empty && m_promptText->isVisible())
        m_promptText->hide();
    Window::draw(dc);
    // With a height of 17 and an icon 12 high, the top is 8 - 6 = 2.
    if (iconWidth() > 0 && iconHeight() > 0)
        dc.drawImageRect(*m_zoomIcon, m_zoomIcon->bounds(), Point{0, height() / 2 - iconHeight() / 2},
                         drawAlpha());
}

} // namespace UI::Tamsel
