// What the user has changed by hand since the configuration was built or loaded, kept by the
// window (not stored in the settings file). The zones page asks before it replaces a zone's
// relay or event settings with defaults when the user has edited them.
#pragma once

#include <array>

namespace orl {

struct EditMarks {
    // Per zone (0..3): relay entries of that zone's group were added or removed on the relays page.
    std::array<bool, 4> zoneRelayEdited{};
    // Per zone (0..3): an event of that zone's interval events was changed in the event dialog.
    std::array<bool, 4> zoneEventsEdited{};
    // Any other event was changed in the event dialog.
    bool eventsEdited = false;

    // A new configuration starts clean; one read from the device counts as edited everywhere.
    void clear() { *this = EditMarks{}; }
    void setAll() {
        zoneRelayEdited.fill(true);
        zoneEventsEdited.fill(true);
        eventsEdited = true;
    }
};

}  // namespace orl
