/*
 * Builds a ready-to-use analytics manager from a config store and turns system facts and editor
 * openings into immediate hits. Creation reads the switch and client id, fills in the dispatcher's
 * settings, and then may compare the system facts with those remembered in the same store. The
 * opening hits later use a different store, which holds the day number. The manager's switch still
 * decides whether any of these hits leaves.
 */
#include "analytics/AnalyticsSetup.h"

#include "analytics/GoogleAnalyticsDispatcher.h"

#include "kvbase/util/SystemInfo.h"
#include "kvbase/util/Uuid.h"

#include <algorithm>
#include <limits>

namespace Analytics {
namespace {

// The text serves as both action and value, and the dispatcher writes a text value as the label.
// No label is passed, because an event with a label beside a text value is invalid.
Event factHit(const char* category, const String& text) {
    return Event(category, text, Event::HitType_Event, Event::Value(text));
}

// Each fact is stored before its hit is posted, so a change is reported once, whatever becomes of
// the hit. The manager must already be enabled, or the new facts would be remembered without being
// reported.
void postChangedSystemFacts(AnalyticsManager& manager, Util::ConfigFile& store,
                            const Platform::SystemInfo& system) {
    const String os = Util::osName(true, system);
    if (os != store.getString(osValue, String(""))) {
        store.setString(osValue, os);
        Event hit = factHit("OS", os);
        hit.setCustomDimension(3, os);
        manager.post(hit, true);
    }

    // The count is capped while still unsigned, so the cast cannot turn a huge number negative.
    const int cores =
        static_cast<int>(std::min<unsigned int>(Util::cpuCount(system), std::numeric_limits<int>::max()));
    if (cores != store.getInt(cpuCoresValue, 0)) {
        store.setInt(cpuCoresValue, cores);
        manager.post(factHit("LogicalCores", String::number(cores)), true);
    }

    // 0 means the system could not say; that is no fact to report.
    const std::int64_t megabytes = Util::physicalMemoryMB(system);
    // A negative answer is clamped to 0 and so counts as unknown too.
    const unsigned int memory = static_cast<unsigned int>(
        std::clamp<std::int64_t>(megabytes, 0, std::numeric_limits<unsigned int>::max()));
    if (memory != 0 && memory != store.getUInt(memoryValue, 0)) {
        store.setUInt(memoryValue, memory);
        manager.post(factHit("PhysicalMemoryMB", String::number(memory)), true);
    }

    // desktopSize answers height first.
    const auto [height, width] = Util::desktopSize(system);
    // Both sides are compared before one shared hit is posted: going from 1920 x 1080 to 2560 x
    // 1080 stores just the width and posts "2560 x 1080". A side below 1 never replaces a stored
    // one.
    bool screenChanged = false;
    if (width >= 1 && width != store.getInt(screenWidthValue, 0)) {
        store.setInt(screenWidthValue, width);
        screenChanged = true;
    }
    if (height >= 1 && height != store.getInt(screenHeightValue, 0)) {
        store.setInt(screenHeightValue, height);
        screenChanged = true;
    }
    if (screenChanged)
        manager.post(factHit("ScreenResolution", String("%1 x %2").arg(width).arg(height)), true);
}

} // namespace

String loadOrCreateClientId(Util::ConfigFile& analyticsStore) {
    const String stored = analyticsStore.getString(clientIdValue, String(""));
    if (!stored.isEmpty())
        return stored;
    const String id = Util::Uuid::create().toString();
    analyticsStore.setString(clientIdValue, id);
    return id;
}

std::shared_ptr<AnalyticsManager> createAnalyticsManager(const String& appName, const String& appVersion,
                                                         const String& trackingId,
                                                         Util::ConfigFile& analyticsStore,
                                                         bool postSystemFacts,
                                                         const Platform::SystemInfo& system) {
    const bool enabled = analyticsStore.getBool(enableAnalyticsValue, false);
    const String clientId = loadOrCreateClientId(analyticsStore);

    auto dispatcher = std::make_shared<GoogleAnalyticsDispatcher>();
    // The values follow the declaration order of Settings, with the client id filling the user id
    // as well. They must be in place before the facts are posted below, since the dispatcher
    // refuses to send with empty settings.
    dispatcher->setSettings({trackingId, clientId, clientId, appName, appVersion,
                             analyticsStore.getString(collectionEndpointValue, String(""))});

    auto manager = std::make_shared<AnalyticsManager>(dispatcher);
    // Without postSystemFacts the manager stays off even if the store enables analytics; the
    // caller then has to call setEnabled.
    if (enabled && postSystemFacts) {
        manager->setEnabled(true);
        postChangedSystemFacts(*manager, analyticsStore, system);
    }
    return manager;
}

void postEditorOpeningHits(AnalyticsManager& manager, Util::ConfigFile& pluginStore,
                           const EditorOpeningHost& host, checked_value<std::int64_t> nowSeconds) {
    const String action = String("%1 (Days)").arg(host.shortName());
    // A true answer means a new day, not a sent hit: while the manager is disabled, the host is
    // still asked and post drops the result.
    if (manager.postUseFrequency(pluginStore, action, nowSeconds)) {
        const String hostName = host.hostName();
        if (!hostName.isEmpty()) {
            const String hostText = hostName.toLower() + " " + host.hostVersion();
            // Names the bool alternative explicitly; it is sent as the number 1.
            Event hit("Plugin Host", hostText, Event::HitType_Event,
                      Event::Value(std::in_place_type<bool>, true));
            hit.setCustomDimension(4, hostText);
            manager.post(hit, true);
        }
    }
    manager.post(Event("Channel Config", host.channelConfigName(), Event::HitType_Event,
                       Event::Value(host.channelCount())),
                 true);
}

} // namespace Analytics
