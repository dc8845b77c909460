#pragma once

namespace UI {

// Registers the runtime design tools (window tree, window maker, property
// editor) with the design aid that opens them. The window core reaches
// design mode and the design aid through UI::DesignCanvasServices, which
// the library hands the toolkit (installToolkit). The library's entry calls
// it once at load.
//
// Threads: library start only.
void installDesignTools();

} // namespace UI
