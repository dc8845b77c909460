/*
 * Gives the abstract editor interface its out-of-line virtual destructor.
 */
#include "plugincore/PluginEditor.h"

PluginEditor::~PluginEditor() = default;
