#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace Platform {
class FontFace;
}

namespace UI {

struct FontSpec;

// The opened font faces of one canvas, shared by its fonts: every font of
// the canvas that uses the same file and face index gets the same face, so
// the file is parsed once while any of them lives. The cache holds the faces
// weakly; a face closes when its last font goes, and the next request opens
// it again.
//
// Paths are compared byte for byte: two paths that differ only in letter
// case name two files here.
//
// User-interface thread only (the faces themselves lock their own calls).
class FreeTypeFontFaceCache {
public:
    // The face of the FontSpec's path and the index, opened through the
    // installed font engine on a miss; null when there is no engine or the
    // face cannot be opened (nothing is remembered then).
    std::shared_ptr<Platform::FontFace> getFace(const FontSpec& spec, std::int32_t faceIndex);

    // Entries remembered, live or closed.
    std::size_t entryCount() const { return m_faces.size(); }

private:
    std::map<std::pair<std::int32_t, String>, std::weak_ptr<Platform::FontFace>> m_faces;
};

} // namespace UI
