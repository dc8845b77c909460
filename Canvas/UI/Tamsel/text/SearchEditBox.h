#pragma once

#include "Canvas/UI/Tamsel/text/EditBox.h"

#include <memory>

namespace UI {
class Image;
class Text;
} // namespace UI

namespace UI::Tamsel {

// The family's search field: an edit box with a magnifier at its left edge,
// the text left-aligned after it, and a prompt ("Search") shown in the
// text's place while the field is empty. Properties: "Prompt Color",
// "Prompt Text".
//
// User-interface thread only.
class SearchEditBox : public EditBox {
public:
    static constexpr const char* kIconName = "png/SearchEditboxZoom.png";

    SearchEditBox(Frame& frame, Window* parent, const String& name, const String& text);
    ~SearchEditBox() override;

    Text* promptText() const { return m_promptText; }
    // 0 when the picture is missing.
    int iconWidth() const;
    int iconHeight() const;

    virtual void onPromptColorChanged();
    virtual void onPromptTextChanged();

    void draw(DrawContext& dc) override;
    void geometryChanged() override;

private:
    std::shared_ptr<Image> m_zoomIcon;
    Text* m_promptText = nullptr;
};

} // namespace UI::Tamsel
