/*
 * Creates fonts and the string-measurement cache as shared objects, the cache with a deleter that
 * writes it out at the end of its life.
 */
#include "Canvas/UI/Native/text/NativeCanvasServices.h"

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/StringMeasurementCache.h"

namespace UI {

std::shared_ptr<Font> NativeCanvasServices::makeFont(Canvas& canvas, const FontSpec& spec) {
    return std::make_shared<Font>(canvas, spec);
}

std::shared_ptr<Font> NativeCanvasServices::makeFont(Canvas& canvas, const String& face, float size) {
    return std::make_shared<Font>(canvas, FontSpec(face, size, 0));
}

std::shared_ptr<StringMeasurementCache>
NativeCanvasServices::makeStringMeasurementCache(Canvas&, const checked_value<String>& folder) {
    StringMeasurementCache* cache =
        folder.valid ? new StringMeasurementCache(folder.value) : new StringMeasurementCache();
    // The deleter runs when the last shared owner lets go, on that owner's thread. Saving has to
    // come before the delete, since it needs the live object.
    return std::shared_ptr<StringMeasurementCache>(cache, [](StringMeasurementCache* held) {
        held->save();
        delete held;
    });
}

} // namespace UI
