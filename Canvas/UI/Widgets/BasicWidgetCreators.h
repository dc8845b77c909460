#pragma once

namespace UI {

// Fills the process-wide basic creator set (basicWidgetCreatorSet) with the
// plain standard widgets: focus indicator, tool tip, push button, scroll
// bar, combo box and its popup, check box, splitter and slider group; the
// edit-box slot and the spare slot stay empty. The library installs it
// with the toolkit (installToolkit) once at load, before any canvas copies
// the set; calling it again fills the same slots again.
//
// User-interface thread only.
void initBasicWidgetCreatorSet();

} // namespace UI
