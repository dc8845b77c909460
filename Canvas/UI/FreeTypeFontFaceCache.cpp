/*
 * Looks up a font face by face index and path, and on a miss opens it through the platform font
 * engine and remembers it weakly.
 */
#include "Canvas/UI/FreeTypeFontFaceCache.h"

#include "Canvas/UI/FontSpec.h"

#include "platform/FontEngine.h"

#include "kvbase/util/Path.h"

namespace UI {

std::shared_ptr<Platform::FontFace> FreeTypeFontFaceCache::getFace(const FontSpec& spec,
                                                                   std::int32_t faceIndex) {
    const auto key = std::make_pair(faceIndex, spec.path);
    const auto found = m_faces.find(key);
    if (found != m_faces.end()) {
        if (std::shared_ptr<Platform::FontFace> face = found->second.lock())
            return face;
    }
    const std::shared_ptr<Platform::FontEngine> engine = Platform::fontEngine();
    if (!engine || spec.path.isEmpty())
        return nullptr;
    std::shared_ptr<Platform::FontFace> face =
        engine->openFace(Util::Path::toNative(spec.path).toStdString(), faceIndex);
    if (!face)
        return nullptr;
    // Assignment also replaces an expired entry under the same key, so reopening a face does not
    // add a second one.
    m_faces[key] = face;
    return face;
}

} // namespace UI
