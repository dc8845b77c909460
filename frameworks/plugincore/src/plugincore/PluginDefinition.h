#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Language {
class Translator;
}

class PluginCore;

// The four-character code of a text of four ASCII letters: the first one in
// the most significant byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// One row of a product's help topic table: a topic number and its page,
// relative to the product's help folder (such as "Folder/index.html").
struct HelpTopicPage {
    std::int32_t topic;
    const char* page;
};

// The static description of a plug-in product, one query per fact: names,
// versions, codes, sizes, paths and flags for the wrapper's description
// record, the settings stores, help, undo history, editor and analytics. The
// framework gives the defaults below; a product derives from it and answers
// the pure queries and the facts where it differs. Every answer is constant
// for the life of the object. Texts distinguish the null String (nothing)
// from the empty one where the users of the answer do.
//
// The queries named recordFlag, recordWord or recordText with an offset, and
// the four-character codes, only fill the wrapper's description record:
// their meaning is the wrapper's.
//
// Threads: built once per wrapper format by the factory cache and never
// changed after, so any thread may ask.
class PluginDefinition {
public:
    // Creates the translator and loads the resource archive linked into this
    // library (only the first load in the process does anything).
    PluginDefinition();
    PluginDefinition(const PluginDefinition&) = delete;
    PluginDefinition& operator=(const PluginDefinition&) = delete;
    virtual ~PluginDefinition();

    virtual String makerName() const = 0;
    virtual String makerLegalName() const = 0;
    virtual String bundleIdentifierPrefix() const = 0;
    virtual String productCode() const = 0;
    virtual String productName() const = 0;
    virtual String productFullName() const = 0;
    virtual String companionApplicationName() const { return String(""); }
    virtual String presetsFolder() const { return String(""); }
    virtual String spareText1() const { return String(""); }
    virtual String productCodeAlias() const { return String(""); }
    virtual String versionText() const = 0;
    virtual std::int32_t versionNumber() const = 0;
    virtual std::int32_t buildNumber() const = 0;
    virtual std::int32_t recordWord1032() const = 0;
    virtual std::int32_t stateVersion() const = 0;
    virtual String sharedSettingsName() const { return String(); }
    virtual String settingsKeyOverride() const { return String(); }
    virtual bool recordFlag1040() const { return true; }
    virtual bool recordFlag1044() const { return false; }
    virtual bool recordFlag1048() const { return false; }
    virtual bool recordFlag1052() const { return false; }
    virtual std::int32_t recordWord1056() const { return 0; }
    virtual std::int32_t recordWord1064() const { return 0; }
    virtual std::int32_t recordWord1060() const { return 0; }
    virtual std::int32_t maximumBlockSize() const { return 8192; }
    virtual bool recordFlag1068() const { return true; }
    virtual bool recordFlag1072() const { return true; }
    virtual bool recordFlag1076() const { return true; }
    virtual bool recordFlag1080() const { return false; }
    virtual bool recordFlag1084() const { return false; }
    virtual bool recordFlag1088() const { return false; }
    virtual bool recordFlag1092() const { return false; }
    virtual bool recordFlag1096() const { return false; }
    virtual bool recordFlag1100() const { return false; }
    virtual bool recordFlag1104() const { return false; }
    virtual bool recordFlag1108() const { return false; }
    virtual bool recordFlag1112() const { return false; }
    virtual bool recordFlag1116() const { return false; }
    virtual bool recordFlag1120() const { return false; }
    virtual bool recordFlag1124() const { return false; }
    virtual bool recordFlag1128() const { return false; }
    virtual bool recordFlag1132() const { return false; }
    virtual checked_value<std::int32_t> maximumEditorWidth() const {
        return checked_value<std::int32_t>(editorWidth());
    }
    virtual checked_value<std::int32_t> maximumEditorHeight() const {
        return checked_value<std::int32_t>(editorHeight());
    }
    virtual checked_value<std::int32_t> minimumEditorWidth() const {
        return checked_value<std::int32_t>(editorWidth());
    }
    virtual checked_value<std::int32_t> minimumEditorHeight() const {
        return checked_value<std::int32_t>(editorHeight());
    }
    virtual bool recordFlag1144() const { return recordWord1056() == 0; }
    virtual bool recordFlag6520() const { return true; }
    virtual std::int32_t timerPeriod() const { return 100; }
    virtual std::int32_t editorWidth() const { return 0; }
    virtual std::int32_t editorHeight() const { return 0; }
    virtual String helpFilePath() const { return String(); }
    virtual String helpFile() const { return String(); }
    // The HTML help installed with the companion application, in its folder
    // named companionApplicationName(): one page per topic number.
    virtual std::span<const HelpTopicPage> helpTopicPages() const { return {}; }
    virtual std::int32_t recordWord2180() const { return -1; }
    virtual String morePresetsAddress() const { return String(); }
    virtual std::int32_t historyScope() const { return 0; }
    virtual bool analyticsAllowed() const { return false; }
    virtual String spareText2() const { return String(); }
    virtual String analyticsTrackingId() const { return String(); }
    virtual String spareText3() const { return String(); }
    // Valid: the key path of the analytics settings store.
    virtual checked_value<String> analyticsSettingsKey() const {
        return checked_value<String>(String(), false);
    }
    // Selector 33.
    virtual std::int32_t definitionQuery0(PluginCore& plugin) const { return 0; }
    virtual std::int32_t definitionQuery1(std::int32_t index) const { return 0; }
    virtual std::int32_t definitionQuery2(std::int32_t index) const { return 0; }
    // Leaves both untouched unless the product has something to say.
    virtual void definitionQuery3(std::int32_t index, String& text, std::vector<std::uint8_t>& bytes) const {}
    virtual std::int32_t definitionQuery4(PluginCore& plugin) const { return 0; }
    virtual String definitionQuery5() const { return String(""); }
    virtual std::uint32_t formatCodeA() const = 0;
    virtual std::int32_t recordWord2304() const { return 0; }
    virtual String makerAliases() const = 0;
    virtual std::uint32_t makerCodeA() const = 0;
    virtual String productAliases() const = 0;
    virtual String recordText4360() const { return String(); }
    virtual std::uint32_t formatCodeB() const = 0;
    virtual bool recordFlag6436() const { return false; }
    virtual std::int32_t recordWord6412() const { return 0; }
    virtual bool recordFlag6424() const { return true; }
    virtual bool recordFlag6416() const { return false; }
    virtual bool recordFlag6428() const { return false; }
    virtual bool recordFlag6432() const { return false; }
    virtual String recordText6524() const { return String(""); }
    virtual String recordText6588() const { return String(""); }
    virtual bool recordFlag6440() const { return false; }
    virtual bool recordFlag6444() const { return false; }
    virtual bool recordFlag6452() const { return false; }
    virtual bool recordFlag6448() const { return false; }
    virtual std::int32_t recordWord6456() const { return 0; }
    virtual std::int32_t recordWord6460() const { return 0; }
    virtual std::int32_t recordWord6464() const { return 0; }
    virtual std::int32_t recordWord6468() const { return 0; }
    virtual std::int32_t recordWord6472() const { return 0; }
    virtual std::int32_t recordWord6476() const { return 0; }
    virtual std::int32_t recordWord6480() const { return 0; }
    virtual std::int32_t recordWord6484() const { return 0; }
    virtual std::int32_t recordWord6488() const { return 0; }
    virtual std::int32_t recordWord6496() const { return 0; }
    virtual std::int32_t recordWord6500() const { return 0; }
    virtual std::int32_t recordWord6504() const { return 0; }
    virtual std::int32_t recordWord6508() const { return 0; }
    virtual std::int32_t recordWord6512() const { return 0; }
    virtual std::int32_t recordWord6516() const { return 0; }
    virtual bool recordFlag1140() const { return true; }
    virtual bool recordFlag6420() const { return recordFlag6416(); }
    virtual std::uint32_t componentType() const { return fourCharCode("aufx"); }
    virtual std::uint32_t componentManufacturer() const = 0;
    virtual std::uint32_t componentSubtype() const = 0;
    virtual String productShortTitle() const { return String(""); }
    virtual std::uint32_t makerCodeC() const = 0;
    virtual std::uint32_t formatCodeC() const = 0;
    virtual std::int32_t recordWord6736() const { return 0; }
    virtual String linkerMapPath() const { return String(); }
    // The ReWire device.
    virtual String reWireDeviceSignature() const { return String(""); }
    virtual String reWireDeviceName() const { return String(""); }
    virtual std::int32_t reWireChannelCount() const { return 0; }
    virtual String reWireChannelName(std::int32_t channel) const { return String(""); }
    virtual bool reWireChannelFlag(std::int32_t channel) const { return false; }
    virtual bool reWirePairFlag(std::int32_t channel) const { return false; }
    virtual std::int32_t reWireDeviceWord() const { return 2; }

    // The plug-in's texts are translated with it.
    const std::shared_ptr<Language::Translator>& translator() const { return m_translator; }

private:
    std::shared_ptr<Language::Translator> m_translator;
};
