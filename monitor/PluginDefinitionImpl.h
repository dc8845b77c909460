/*
 * Declares the class through which the plug-in framework learns what this product is. It joins two
 * bases: PluginDefinitionCommon, which is constructed with the wrapper format id, and
 * PluginDefinition. Each query is a const override that returns its answer by value, so callers
 * share no mutable state with the object. The class adds no data members; what varies between
 * objects comes from formatId and definitionWord, which it does not declare itself.
 */
#pragma once

#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginDefinitionCommon.h"

namespace QxMonitor {

// The monitor's answers to the definition queries. One per wrapper format
// id, embedded in that format's factory; only recordFlag1048 depends on the
// format.
//
// Threads: constant after construction; any thread may ask.
class PluginDefinitionImpl : public PluginDefinitionCommon, public PluginDefinition {
public:
    // Explicit, so that a bare integer never turns into a definition unnoticed.
    explicit PluginDefinitionImpl(std::uint32_t formatId);
    // Compiles as an override only while a base has a virtual destructor; the body is defaulted in
    // the source file.
    ~PluginDefinitionImpl() override;

    // Every query from here on is marked override, so a signature that changes in the base stops
    // the build instead of leaving a method that is never called.
    String makerName() const override;
    String makerLegalName() const override;
    String bundleIdentifierPrefix() const override;
    String productCode() const override;
    String productName() const override;
    String productFullName() const override;
    String companionApplicationName() const override;
    String presetsFolder() const override;
    String productCodeAlias() const override;
    String versionText() const override;
    std::int32_t versionNumber() const override;
    std::int32_t buildNumber() const override;
    std::int32_t recordWord1032() const override;
    std::int32_t stateVersion() const override;
    String sharedSettingsName() const override;
    bool recordFlag1048() const override;
    bool recordFlag1072() const override;
    // Like its neighbours up to recordFlag1116, true exactly when definitionWord is not zero.
    bool recordFlag1080() const override;
    bool recordFlag1092() const override;
    bool recordFlag1096() const override;
    bool recordFlag1100() const override;
    bool recordFlag1104() const override;
    bool recordFlag1108() const override;
    bool recordFlag1112() const override;
    bool recordFlag1116() const override;
    bool recordFlag1128() const override;
    // Maximum and minimum are equal in both directions, so the editor has one fixed size.
    checked_value<std::int32_t> maximumEditorWidth() const override;
    checked_value<std::int32_t> maximumEditorHeight() const override;
    checked_value<std::int32_t> minimumEditorWidth() const override;
    checked_value<std::int32_t> minimumEditorHeight() const override;
    bool recordFlag1144() const override;
    std::int32_t editorWidth() const override;
    std::int32_t editorHeight() const override;
    String helpFile() const override;
    // The one answer that is a view instead of a value; it refers to a constant table that
    // outlives any definition object.
    std::span<const HelpTopicPage> helpTopicPages() const override;
    std::int32_t recordWord2180() const override;
    String morePresetsAddress() const override;
    bool analyticsAllowed() const override;
    String analyticsTrackingId() const override;
    checked_value<String> analyticsSettingsKey() const override;
    std::uint32_t formatCodeA() const override;
    std::int32_t recordWord2304() const override;
    String makerAliases() const override;
    std::uint32_t makerCodeA() const override;
    String productAliases() const override;
    std::uint32_t formatCodeB() const override;
    std::int32_t recordWord6412() const override;
    bool recordFlag6428() const override;
    bool recordFlag6440() const override;
    bool recordFlag6444() const override;
    bool recordFlag6452() const override;
    std::uint32_t componentType() const override;
    std::uint32_t componentManufacturer() const override;
    std::uint32_t componentSubtype() const override;
    String productShortTitle() const override;
    std::uint32_t makerCodeC() const override;
    std::uint32_t formatCodeC() const override;
    String linkerMapPath() const override;
};

} // namespace QxMonitor
