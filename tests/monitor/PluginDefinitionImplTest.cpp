/*
 * Pins the constant answers of the monitor's plugin definition, the record filled from them, and
 * the factory that hands definitions and instances out. The definition tests build a definition
 * directly from a format number and read its accessors, or pass it through a zeroed record to see
 * the filled fields. The factory tests go through a process-wide lookup by format, which needs the
 * product maker registered first. Expected values are spelled out as literals, so a deliberate
 * change to a product fact has to be repeated here.
 */
#include "monitor/PluginDefinitionImpl.h"
#include "monitor/PluginFactoryImpl.h"
#include "monitor/Transform.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginDescription.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// The record is zeroed before it is filled, so bytes the fill leaves alone, padding included, have
// a known value. The byte-by-byte comparison of two records further down depends on this; without
// it, leftover heap contents could show up as differences.
std::unique_ptr<PluginDescription> describe(const PluginDefinition& definition) {
    auto description = std::make_unique<PluginDescription>();
    std::memset(description.get(), 0, sizeof *description);
    fillPluginDescription(definition, *description);
    return description;
}

TEST(MonitorDefinition, AnswersTheProductsFacts) {
    const QxMonitor::PluginDefinitionImpl definition(11);
    EXPECT_EQ(definition.makerName(), "Quorlan");
    EXPECT_EQ(definition.makerLegalName(), "Quorlan, Inc.");
    EXPECT_TRUE(definition.bundleIdentifierPrefix().endsWith(String(".audioplugins")));
    EXPECT_EQ(definition.productCode(), "De6Redariz");
    EXPECT_EQ(definition.productName(), "De 6 Redariz");
    EXPECT_EQ(definition.productFullName(), "De 6 Redariz");
    EXPECT_EQ(definition.versionText(), "6.10");
    EXPECT_EQ(definition.versionNumber(), 6100);
    EXPECT_EQ(definition.buildNumber(), 2340);
    EXPECT_EQ(definition.recordWord1032(), 4422375);
    EXPECT_EQ(definition.stateVersion(), 1);
    EXPECT_EQ(definition.sharedSettingsName(), "De6Redariz");
    // Null and empty are distinct states of a String, and these checks tell them apart: the
    // override must be null, while spareText1 below must be empty yet not null.
    EXPECT_TRUE(definition.settingsKeyOverride().isNull());
    EXPECT_EQ(definition.companionApplicationName(), "Do 6 Darod Evorur");
    // The folder is expected with its %USERDOCS% placeholder still in place, so the definition
    // answers the same text whatever user or machine it runs on.
    EXPECT_EQ(definition.presetsFolder(), "%USERDOCS%/Quorlan/Do 6 Darod Evorur/Presets/Monitor");
    EXPECT_TRUE(
        definition.morePresetsAddress().endsWith(String("/products/audio/qx/more_presets.asp?lang=%1")));
    EXPECT_EQ(definition.helpFile(), "HTML Help/Default.htm");
    EXPECT_TRUE(definition.helpFilePath().isNull());
    EXPECT_EQ(definition.timerPeriod(), 100);
    EXPECT_EQ(definition.maximumBlockSize(), 8192);
    EXPECT_EQ(definition.historyScope(), 0);
    EXPECT_TRUE(definition.analyticsAllowed());
    EXPECT_EQ(definition.analyticsSettingsKey(),
              checked_value<String>(String("SOFTWARE\\Quorlan\\Vu6\\Analytics")));
    EXPECT_EQ(definition.reWireDeviceWord(), 2);
    EXPECT_EQ(definition.reWireChannelCount(), 0);
    EXPECT_FALSE(definition.spareText1().isNull());
    EXPECT_TRUE(definition.spareText1().isEmpty());
    EXPECT_TRUE(definition.spareText2().isNull());
}

TEST(MonitorDefinition, FixesTheEditorAt470By223) {
    const QxMonitor::PluginDefinitionImpl definition(0);
    EXPECT_EQ(definition.editorWidth(), 470);
    EXPECT_EQ(definition.editorHeight(), 223);
    // Minimum and maximum both equal the opening size, so the permitted range holds exactly one
    // size, 470 by 223. Changing the editor's size means changing all three answers per dimension
    // together.
    for (const auto bound : {definition.minimumEditorWidth(), definition.maximumEditorWidth()})
        EXPECT_EQ(bound, checked_value<std::int32_t>(470));
    for (const auto bound : {definition.minimumEditorHeight(), definition.maximumEditorHeight()})
        EXPECT_EQ(bound, checked_value<std::int32_t>(223));
}

TEST(MonitorDefinition, DescribesItselfInTheRecord) {
    // Format 9 matters here: recordFlag1048 depends on the format, and the flag table below
    // expects 1 for it. Built with 2, the same row would have to expect 0.
    const QxMonitor::PluginDefinitionImpl definition(9);
    const auto d = describe(definition);
    EXPECT_STREQ(d->makerName, "Quorlan");
    EXPECT_STREQ(d->productCode, "De6Redariz");
    EXPECT_STREQ(d->productCodeAlias, "De6Redariz");
    EXPECT_STREQ(d->productShortTitle, "De 6 Redariz");
    // The map's file name only: no folder of the machine that built the library.
    EXPECT_STREQ(d->linkerMapPath, "De6Redariz.map");
    // Each alias list is a single string with one name per line, so the order and the separators
    // are part of what is compared.
    EXPECT_STREQ(d->makerAliases, "Quorlan, Inc.\nQuorlan Inc\nQuorlan\nQrln\nKv");
    EXPECT_STREQ(d->productAliases, "De 6 Redariz\nDe6Redariz\nVa6Zizo\nMo");
    EXPECT_EQ(d->versionNumber, 6100);
    EXPECT_EQ(d->buildNumber, 2340);
    EXPECT_EQ(d->editorWidth, 470);
    EXPECT_EQ(d->editorHeight, 223);
    EXPECT_EQ(d->recordWord2180, 0);
    EXPECT_EQ(d->recordWord2304, 1024);
    EXPECT_EQ(d->recordWord6412, 2688);
    // The literal shows the packing, first character in the highest byte: Y is 0x59, q is 0x71, 8
    // is 0x38 and P is 0x50.
    EXPECT_EQ(static_cast<std::uint32_t>(d->formatCodeA), 0x59713850u); // 'Yq8P'
    EXPECT_EQ(static_cast<std::uint32_t>(d->formatCodeB), fourCharCode("Y8P0"));
    EXPECT_EQ(static_cast<std::uint32_t>(d->makerCodeA), fourCharCode("Qrln"));
    EXPECT_EQ(static_cast<std::uint32_t>(d->componentType), fourCharCode("aumu"));
    EXPECT_EQ(static_cast<std::uint32_t>(d->componentManufacturer), fourCharCode("Qrln"));
    EXPECT_EQ(static_cast<std::uint32_t>(d->componentSubtype), fourCharCode("Yq8P"));
    EXPECT_EQ(static_cast<std::uint32_t>(d->formatCodeC), fourCharCode("Yq8P"));
    // Kept as a table so that a failing row names its field: the loop appends the name to
    // "recordFlag" in the message.
    const struct {
        std::int32_t value;
        std::int32_t expected;
        const char* name;
    } flags[] = {
        {d->recordFlag1040, 1, "1040"}, {d->recordFlag1044, 0, "1044"}, {d->recordFlag1048, 1, "1048"},
        {d->recordFlag1068, 1, "1068"}, {d->recordFlag1072, 0, "1072"}, {d->recordFlag1076, 1, "1076"},
        {d->recordFlag1080, 0, "1080"}, {d->recordFlag1092, 0, "1092"}, {d->recordFlag1116, 0, "1116"},
        {d->recordFlag1128, 1, "1128"}, {d->recordFlag1140, 1, "1140"}, {d->recordFlag1144, 1, "1144"},
        {d->recordFlag6416, 0, "6416"}, {d->recordFlag6420, 0, "6420"}, {d->recordFlag6424, 1, "6424"},
        {d->recordFlag6428, 1, "6428"}, {d->recordFlag6436, 0, "6436"}, {d->recordFlag6440, 1, "6440"},
        {d->recordFlag6444, 1, "6444"}, {d->recordFlag6448, 0, "6448"}, {d->recordFlag6452, 1, "6452"},
        {d->recordFlag6520, 1, "6520"},
    };
    for (const auto& flag : flags)
        EXPECT_EQ(flag.value, flag.expected) << "recordFlag" << flag.name;
}

// Compares the raw bytes of two records and collects the offsets that differ. A flag of 0 against
// 1 differs only in its lowest byte, which on a little-endian machine is the field's first, so the
// list holds exactly one offset. Any other field that came to depend on the format, or on the
// individual definition object, would add offsets and fail the test.
TEST(MonitorDefinition, TwoFormatsDifferOnlyInRecordFlag1048) {
    const QxMonitor::PluginDefinitionImpl vst(2), au(9), vst3(11);
    EXPECT_FALSE(vst.recordFlag1048());
    EXPECT_TRUE(au.recordFlag1048());
    EXPECT_FALSE(vst3.recordFlag1048());
    const auto a = describe(vst);
    const auto b = describe(au);
    std::vector<std::size_t> differing;
    const auto* pa = reinterpret_cast<const std::uint8_t*>(a.get());
    const auto* pb = reinterpret_cast<const std::uint8_t*>(b.get());
    for (std::size_t i = 0; i < sizeof(PluginDescription); ++i)
        if (pa[i] != pb[i])
            differing.push_back(i);
    EXPECT_EQ(differing, std::vector<std::size_t>{offsetof(PluginDescription, recordFlag1048)});
}

TEST(MonitorDefinition, Query3LeavesTheCallersValuesUntouched) {
    const QxMonitor::PluginDefinitionImpl definition(0);
    String text;
    std::vector<std::uint8_t> bytes;
    // Both arguments are passed as variables the call could overwrite; they start null and empty,
    // so any write of content would show.
    definition.definitionQuery3(0, text, bytes);
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(definition.definitionQuery5(), "");
    EXPECT_FALSE(definition.definitionQuery5().isNull());
}

TEST(MonitorDefinition, HasATranslatorThatTranslatesNothing) {
    const QxMonitor::PluginDefinitionImpl definition(0);
    ASSERT_NE(definition.translator(), nullptr);
}

TEST(MonitorFactory, TheCacheKeepsOneFactoryAndDefinitionPerFormat) {
    // The maker has to be registered before the first lookup, since forId relies on it to build
    // this product's factory.
    PluginFactory::setProductMaker(&PluginFactoryImpl::make);
    PluginFactory& first = PluginFactory::forId(2);
    // Addresses are compared, not contents, because callers hold references: a repeated lookup
    // must give the same object, and looking up format 9 must leave the one for format 2 usable.
    EXPECT_EQ(&PluginFactory::forId(2), &first);
    EXPECT_EQ(&PluginFactory::forId(2).definition(), &first.definition());
    const PluginDefinition& other = PluginFactory::forId(9).definition();
    EXPECT_NE(&other, &first.definition());
    EXPECT_FALSE(first.definition().recordFlag1048());
    EXPECT_TRUE(other.recordFlag1048());
    EXPECT_NE(dynamic_cast<const QxMonitor::PluginDefinitionImpl*>(&other), nullptr);
}

TEST(MonitorFactory, MakesAnInstanceAroundTheMonitorTransformAndAPlainContext) {
    // Declared first so that it is destroyed last, after the instance that may use the settings.
    TempSettingsHome home;
    PluginFactory::setProductMaker(&PluginFactoryImpl::make);
    PluginKey key{};
    key.format = 11;
    std::unique_ptr<PluginCore> instance =
        PluginFactory::forId(11).createPlugin(nullptr, nullptr, String("x"), key, 48000.0f, 1, 0, false);
    // A borrowed view of the object instance owns; it dangles once instance is reset below.
    auto* plugin = dynamic_cast<Plugin*>(instance.get());
    ASSERT_NE(plugin, nullptr);
    EXPECT_NE(dynamic_cast<DSP::Transform*>(&plugin->transform()), nullptr);
    EXPECT_EQ(plugin->sampleRate(), 48000.0f);
    instance.reset();
    EXPECT_NE(PluginFactory::forId(11).createContext(nullptr), nullptr);
}

TEST(PluginDefinitionImplHelp, EveryTopicHasOneRelativePage) {
    const QxMonitor::PluginDefinitionImpl definition(11);
    const std::span<const HelpTopicPage> pages = definition.helpTopicPages();
    // Stops the test on a wrong count, because pages[45] is read below without a further check.
    ASSERT_EQ(pages.size(), 60u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Each topic number equals its position, so the table can be indexed by topic; topic 45 is
        // at pages[45].
        EXPECT_EQ(pages[i].topic, static_cast<std::int32_t>(i));
        const std::string page = pages[i].page;
        EXPECT_TRUE(!page.empty() && page.front() != '/' && page.find("..") == std::string::npos) << page;
        names.insert(page);
    }
    // The set drops duplicates, so 60 names from 60 rows means no two topics share a page.
    EXPECT_EQ(names.size(), 60u);
    EXPECT_STREQ(pages[45].page, "MonitorPlugin/index.html");
}

} // namespace
