/*
 * Answers the plug-in framework's questions about this product: names, versions, editor size, help
 * pages, settings locations and four-character codes. Nearly all answers are literals; the
 * exceptions test formatId, handed to the common base at construction, or definitionWord. No
 * method calls another or changes anything, so the queries may come in any order. Several literals
 * are repeated across methods instead of being shared, so a change to a name or code has to be
 * made in each place that spells it out.
 */
#include "monitor/PluginDefinitionImpl.h"

#include <iterator>

namespace QxMonitor {

namespace {

// These two feed the minimum, the maximum and the current editor size alike, which pins the editor
// at 470 by 223. A resizable editor would need separate limits.
constexpr std::int32_t kEditorWidth = 470;
constexpr std::int32_t kEditorHeight = 223;
// The wrapper formats whose description must not set recordFlag1048.
constexpr std::uint32_t kFormatVst = 2;
constexpr std::uint32_t kFormatVst3 = 11;

} // namespace

// The format id goes straight to the common base; this class keeps no copy of its own.
PluginDefinitionImpl::PluginDefinitionImpl(std::uint32_t formatId)
    : PluginDefinitionCommon(formatId) {}

PluginDefinitionImpl::~PluginDefinitionImpl() = default;

String PluginDefinitionImpl::makerName() const {
    return String("Quorlan");
}

String PluginDefinitionImpl::makerLegalName() const {
    return String("Quorlan, Inc.");
}

String PluginDefinitionImpl::bundleIdentifierPrefix() const {
    return String("com.quorlan.audioplugins");
}

String PluginDefinitionImpl::productCode() const {
    return String("De6Redariz");
}

String PluginDefinitionImpl::productName() const {
    return String("De 6 Redariz");
}

String PluginDefinitionImpl::productFullName() const {
    return String("De 6 Redariz");
}

String PluginDefinitionImpl::companionApplicationName() const {
    return String("Do 6 Darod Evorur");
}

// %USERDOCS% is returned as plain text, not expanded here. The folder also spells out the name
// that companionApplicationName returns, so a rename has to touch both.
String PluginDefinitionImpl::presetsFolder() const {
    return String("%USERDOCS%/Quorlan/Do 6 Darod Evorur/Presets/Monitor");
}

// Holds the same text as productCode but as a separate literal; changing one leaves the other as
// it was.
String PluginDefinitionImpl::productCodeAlias() const {
    return String("De6Redariz");
}

String PluginDefinitionImpl::versionText() const {
    return String("6.10");
}

// Not computed from versionText: "6.10" there and 6100 here are two literals that have to be
// raised together.
std::int32_t PluginDefinitionImpl::versionNumber() const {
    return 6100;
}

std::int32_t PluginDefinitionImpl::buildNumber() const {
    return 2340;
}

std::int32_t PluginDefinitionImpl::recordWord1032() const {
    return 4422375;
}

std::int32_t PluginDefinitionImpl::stateVersion() const {
    return 1;
}

// Also equal to productCode today, yet independent of it, so a new product code does not by itself
// change the settings name.
String PluginDefinitionImpl::sharedSettingsName() const {
    return String("De6Redariz");
}

// False for format ids 2 and 11, true for every other id: 3, for instance, passes both
// comparisons. A new format therefore gets true unless it is added to the test.
bool PluginDefinitionImpl::recordFlag1048() const {
    return formatId != kFormatVst && formatId != kFormatVst3;
}

bool PluginDefinitionImpl::recordFlag1072() const {
    return false;
}

// This flag and the ones up to recordFlag1116 all give the same answer, taken from one word:
// definitionWord 0 makes them all false, any other value makes them all true.
bool PluginDefinitionImpl::recordFlag1080() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1092() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1096() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1100() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1104() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1108() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1112() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1116() const {
    return definitionWord != 0;
}

bool PluginDefinitionImpl::recordFlag1128() const {
    return true;
}

// The four limits come wrapped in checked_value, while editorWidth and editorHeight return the
// same numbers as plain integers.
checked_value<std::int32_t> PluginDefinitionImpl::maximumEditorWidth() const {
    return checked_value<std::int32_t>(kEditorWidth);
}

checked_value<std::int32_t> PluginDefinitionImpl::maximumEditorHeight() const {
    return checked_value<std::int32_t>(kEditorHeight);
}

checked_value<std::int32_t> PluginDefinitionImpl::minimumEditorWidth() const {
    return checked_value<std::int32_t>(kEditorWidth);
}

checked_value<std::int32_t> PluginDefinitionImpl::minimumEditorHeight() const {
    return checked_value<std::int32_t>(kEditorHeight);
}

bool PluginDefinitionImpl::recordFlag1144() const {
    return true;
}

std::int32_t PluginDefinitionImpl::editorWidth() const {
    return kEditorWidth;
}

std::int32_t PluginDefinitionImpl::editorHeight() const {
    return kEditorHeight;
}

namespace {

// The companion application's help pages, one per topic; the monitor's own
// page is topic 45.
constexpr HelpTopicPage kHelpTopicPages[] = {
    {0, "Welcome/index.html"},
    {1, "WhatsNew/index.html"},
    {2, "GettingStarted/index.html"},
    {3, "UserInterface/index.html"},
    {4, "Preferences/index.html"},
    {5, "AudioDevices/index.html"},
    {6, "FileFormats/index.html"},
    {7, "OpeningFiles/index.html"},
    {8, "SavingFiles/index.html"},
    {9, "Recording/index.html"},
    {10, "Playback/index.html"},
    {11, "Selections/index.html"},
    {12, "Editing/index.html"},
    {13, "UndoHistory/index.html"},
    {14, "Markers/index.html"},
    {15, "Regions/index.html"},
    {16, "Waveform/index.html"},
    {17, "Spectrogram/index.html"},
    {18, "SpectralEditing/index.html"},
    {19, "Zooming/index.html"},
    {20, "Meters/index.html"},
    {21, "Gain/index.html"},
    {22, "Normalize/index.html"},
    {23, "Fades/index.html"},
    {24, "TimeStretch/index.html"},
    {25, "PitchShift/index.html"},
    {26, "SampleRateConversion/index.html"},
    {27, "Dither/index.html"},
    {28, "BatchProcessing/index.html"},
    {29, "Macros/index.html"},
    {30, "Plugins/index.html"},
    {31, "PluginChain/index.html"},
    {32, "NoiseReduction/index.html"},
    {33, "Declip/index.html"},
    {34, "Declick/index.html"},
    {35, "Dehum/index.html"},
    {36, "Equalizer/index.html"},
    {37, "Dynamics/index.html"},
    {38, "Reverb/index.html"},
    {39, "Loudness/index.html"},
    {40, "Metadata/index.html"},
    {41, "Export/index.html"},
    {42, "Composite/index.html"},
    {43, "Multichannel/index.html"},
    {44, "VideoSync/index.html"},
    {45, "MonitorPlugin/index.html"},
    {46, "KeyboardShortcuts/index.html"},
    {47, "MouseShortcuts/index.html"},
    {48, "Workspaces/index.html"},
    {49, "Scripting/index.html"},
    {50, "Automation/index.html"},
    {51, "Troubleshooting/index.html"},
    {52, "Performance/index.html"},
    {53, "Accessibility/index.html"},
    {54, "Licensing/index.html"},
    {55, "Updates/index.html"},
    {56, "Support/index.html"},
    {57, "Glossary/index.html"},
    {58, "LegalNotices/index.html"},
    {59, "Index/index.html"},
};
// Checks the number of rows only. A repeated or skipped topic id among 60 rows would still
// compile, so the run from 0 to 59 is kept by hand.
static_assert(std::size(kHelpTopicPages) == 60);

} // namespace

// The span views a constexpr array at namespace scope, which lives as long as the module is
// loaded, so nothing is copied and the caller has nothing to free.
std::span<const HelpTopicPage> PluginDefinitionImpl::helpTopicPages() const {
    return kHelpTopicPages;
}

String PluginDefinitionImpl::helpFile() const {
    return String("HTML Help/Default.htm");
}

std::int32_t PluginDefinitionImpl::recordWord2180() const {
    return 0;
}

// The %1 is left in the returned text; whoever uses the address has to fill in the language.
String PluginDefinitionImpl::morePresetsAddress() const {
    return String("https://www.quorlan.com/products/audio/qx/more_presets.asp?lang=%1");
}

bool PluginDefinitionImpl::analyticsAllowed() const {
    return true;
}

String PluginDefinitionImpl::analyticsTrackingId() const {
    return String("UA-00000000-1");
}

// The doubled backslashes are C++ escapes; the key itself has single ones.
checked_value<String> PluginDefinitionImpl::analyticsSettingsKey() const {
    return checked_value<String>(String("SOFTWARE\\Quorlan\\Vu6\\Analytics"));
}

// The same four characters are spelled out again in formatCodeC and componentSubtype; formatCodeB
// has a different code.
std::uint32_t PluginDefinitionImpl::formatCodeA() const {
    return fourCharCode("Yq8P");
}

std::int32_t PluginDefinitionImpl::recordWord2304() const {
    return 1024;
}

// Five names in one string, parted by newlines, with the makerLegalName text first. A name
// containing a newline would read as two.
String PluginDefinitionImpl::makerAliases() const {
    return String("Quorlan, Inc.\nQuorlan Inc\nQuorlan\nQrln\nKv");
}

std::uint32_t PluginDefinitionImpl::makerCodeA() const {
    return fourCharCode("Qrln");
}

// Laid out like makerAliases: four entries, beginning with the productName text and then the
// productCode text.
String PluginDefinitionImpl::productAliases() const {
    return String("De 6 Redariz\nDe6Redariz\nVa6Zizo\nMo");
}

std::uint32_t PluginDefinitionImpl::formatCodeB() const {
    return fourCharCode("Y8P0");
}

std::int32_t PluginDefinitionImpl::recordWord6412() const {
    return 2688;
}

bool PluginDefinitionImpl::recordFlag6428() const {
    return true;
}

bool PluginDefinitionImpl::recordFlag6440() const {
    return true;
}

bool PluginDefinitionImpl::recordFlag6444() const {
    return true;
}

bool PluginDefinitionImpl::recordFlag6452() const {
    return true;
}

// "aumu" is the Audio Unit type for instruments (music devices). Hosts identify an Audio Unit by
// type, subtype and manufacturer together, so changing any of the three makes it a different
// plug-in to them, and saved sessions no longer find it.
std::uint32_t PluginDefinitionImpl::componentType() const {
    return fourCharCode("aumu");
}

// Spelled the same as makerCodeA and makerCodeC, each with its own literal.
std::uint32_t PluginDefinitionImpl::componentManufacturer() const {
    return fourCharCode("Qrln");
}

std::uint32_t PluginDefinitionImpl::componentSubtype() const {
    return fourCharCode("Yq8P");
}

String PluginDefinitionImpl::productShortTitle() const {
    return String("De 6 Redariz");
}

std::uint32_t PluginDefinitionImpl::makerCodeC() const {
    return fourCharCode("Qrln");
}

std::uint32_t PluginDefinitionImpl::formatCodeC() const {
    return fourCharCode("Yq8P");
}

// The map the link writes beside the library, by file name alone: a path of
// the machine that built it means nothing where the plug-in runs.
String PluginDefinitionImpl::linkerMapPath() const {
    return String("De6Redariz.map");
}

} // namespace QxMonitor
