#pragma once

#include "Canvas/UI/Widgets/lists/SimpleComboBox.h"

namespace UI {

// The parameter panel's preset-category box: a plain combo box whose
// "Color" fills its face (orange while no category is chosen), so the text
// is drawn in black over it, inside the border colour.
//
// User-interface thread only.
class ParamPanelCategoryBox : public SimpleComboBox {
public:
    ParamPanelCategoryBox(Frame& frame, Window* parent, const String& name);
    ~ParamPanelCategoryBox() override;

    void draw(DrawContext& dc) override;
};

} // namespace UI
