#include "plugincore/PluginDefinition.h"

#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/Translator.h"

namespace {

// Any address inside this library: it tells the resource lookup which
// module's embedded archive to read.
void moduleAnchor() {}

} // namespace

PluginDefinition::PluginDefinition()
    : m_translator(std::make_shared<Language::Translator>()) {
    // A library built without an archive loads nothing; its look-ups then
    // find nothing, which the users of the archive handle.
    Util::ResourceArchive::instance().load(reinterpret_cast<const void*>(&moduleAnchor),
                                           String("KvResEmbed"));
}

PluginDefinition::~PluginDefinition() = default;
