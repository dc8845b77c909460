#pragma once

#include "kvbase/util/String.h"

namespace Analytics {

// What the hits of an instance's first editor opening need to know of the
// plug-in instance; the plug-in core implements it. Asked on the thread that
// opens the editor, during Analytics::postEditorOpeningHits only; the host
// questions only on the first opening of a day.
class EditorOpeningHost {
public:
    virtual ~EditorOpeningHost() = default;

    // The definition's short name ("%1 (Days)" names the daily hit with it).
    virtual String shortName() const = 0;
    // The host detector's display name of the host, or for an unknown host
    // the file name of the host process; empty when neither is known.
    virtual String hostName() const = 0;
    // The host executable's version text, or for hosts whose detector entry
    // asks for it the wrapper's version number cut to an integer ("0" when
    // the wrapper reports none).
    virtual String hostVersion() const = 0;
    // The display name and channel count of the plug-in's channel
    // configuration.
    virtual String channelConfigName() const = 0;
    virtual unsigned int channelCount() const = 0;
};

} // namespace Analytics
