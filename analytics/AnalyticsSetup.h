#pragma once

#include "analytics/AnalyticsManager.h"
#include "analytics/EditorOpeningHost.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "platform/SystemInfo.h"

#include <cstdint>
#include <memory>

// Making the analytics manager of a plug-in instance, and the hits of the
// instance's first editor opening. Both run on the host's user-interface
// thread (instance creation, editor opening); none of this is for the audio
// thread.
namespace Analytics {

// Values of the analytics store.
inline constexpr const char* enableAnalyticsValue = "EnableAnalytics";
inline constexpr const char* clientIdValue = "GenteratedRandomID";
// The full URL that hits are posted to; empty (the default) sends nothing.
inline constexpr const char* collectionEndpointValue = "CollectionEndpoint";
inline constexpr const char* osValue = "Usage/OS";
inline constexpr const char* cpuCoresValue = "Usage/NumCpuCores";
inline constexpr const char* memoryValue = "Usage/TotalPhysicalMemoryMB";
inline constexpr const char* screenWidthValue = "Usage/ScreenWidth";
inline constexpr const char* screenHeightValue = "Usage/ScreenHeight";

// The persistent id of this user's installation: the stored
// "GenteratedRandomID", or else a new random UUID that is stored at once. It
// is made whether or not analytics is on, and no part of it comes from the
// clock or the machine.
String loadOrCreateClientId(Util::ConfigFile& analyticsStore);

// The manager of a new plug-in instance, disabled unless the store's
// "EnableAnalytics" is set and postSystemFacts asks for the system-fact hits.
// Then it is switched on and each fact that differs from the one stored last
// time (operating system, logical processors, memory, screen size) is stored
// and reported, in that order. The dispatcher gets the tracking id, the
// client id (as client and user id), the app name and version and the
// store's collection endpoint. The store is not used after this returns.
std::shared_ptr<AnalyticsManager>
createAnalyticsManager(const String& appName, const String& appVersion, const String& trackingId,
                       Util::ConfigFile& analyticsStore, bool postSystemFacts,
                       const Platform::SystemInfo& system = Platform::systemInfo());

// The hits of an instance's first editor opening: the daily "Use Frequency"
// hit, and when it went out (a new day began) the "Plugin Host" hit for a
// known host; then "Channel Config" in any case. nowSeconds is the wall
// clock unless given.
void postEditorOpeningHits(AnalyticsManager& manager, Util::ConfigFile& pluginStore,
                           const EditorOpeningHost& host, checked_value<std::int64_t> nowSeconds = {});

} // namespace Analytics
