/*
 * Copies a product definition's answers into the fixed-size records and buffers a mixer passes in.
 * Every function fetches its answers first and then writes through copyString(), which bounds each
 * text by its field size, and setBit(), which packs channel flags into 32-bit words.
 */
#include "plugincore/ReWireDeviceInfo.h"

#include "kvbase/util/String.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginDescription.h"

#include <algorithm>
#include <vector>

namespace ReWire {

namespace {

void copyString(const String& text, char* field, std::size_t fieldSize) {
    copyDescriptionText(field, fieldSize, text.c_str(), text.length());
}

// Example: bit 37 lands in word 1 as bit 5. The bit must not be negative and must lie inside the
// array; the clamped channel count sees to that.
void setBit(std::uint32_t* words, std::int32_t bit) noexcept {
    words[bit / 32] |= std::uint32_t(1) << (bit % 32);
}

} // namespace

void fillDeviceInfo(const PluginDefinition& definition, DeviceInfoRecord& record) {
    const String name = definition.reWireDeviceName();
    // The clamp bounds every index used below: an answer of -3 describes no channels, and one
    // above kMaxChannels is cut to it.
    const std::int32_t count = std::clamp(definition.reWireChannelCount(), 0, kMaxChannels);
    std::vector<String> channelNames;
    std::vector<bool> channelFlags;
    std::vector<bool> pairFlags;
    channelNames.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        channelNames.push_back(definition.reWireChannelName(i));
        channelFlags.push_back(definition.reWireChannelFlag(i));
        // The order of the tests matters: the definition is asked only about even channels below
        // kMaxPairChannels.
        pairFlags.push_back(i % 2 == 0 && i < kMaxPairChannels && definition.reWirePairFlag(i));
    }
    const std::int32_t deviceWord = definition.reWireDeviceWord();

    // From here on the definition is no longer asked, only the copies gathered above.
    copyString(name, record.name, kNameSize);
    record.channelCount = count;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        copyString(channelNames[index], record.channelNames[index], kNameSize);
        if (channelFlags[index])
            setBit(record.channelFlags, i);
        if (pairFlags[index])
            setBit(record.pairFlags, i);
    }
    record.deviceWord = deviceWord;
    record.version = kInterfaceVersion;
}

void deviceNameAndVersion(const PluginDefinition& definition, std::int32_t& version, char* name) {
    // Fetched before version is written, so a throw here changes neither output.
    const String text = definition.reWireDeviceName();
    version = kInterfaceVersion;
    copyString(text, name, kNameSize);
}

void deviceSignature(const PluginDefinition& definition, char* signature) {
    copyString(definition.reWireDeviceSignature(), signature, kSignatureSize);
}

} // namespace ReWire
