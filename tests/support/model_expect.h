// Comparisons of configuration models shared by the settings-file, image and end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include "core/app/model.h"

namespace orl::test {

// The numbers, codes, small arrays, destinations and interval definitions: what both the
// settings file and the device keep exactly.
inline void expectSameNumbersAndArrays(const Configuration& a, const Configuration& b) {
    EXPECT_EQ(a.ownNumber, b.ownNumber);
    EXPECT_EQ(a.smsCentreNumber, b.smsCentreNumber);
    EXPECT_EQ(a.balanceOutNumber, b.balanceOutNumber);
    EXPECT_EQ(a.balanceInNumber, b.balanceInNumber);
    EXPECT_EQ(a.remotePhones, b.remotePhones);
    EXPECT_EQ(a.simPin, b.simPin);
    EXPECT_EQ(a.deviceAddress, b.deviceAddress);
    EXPECT_EQ(a.cusdForwardNumber, b.cusdForwardNumber);
    EXPECT_EQ(a.remotePhoneModes, b.remotePhoneModes);
    EXPECT_EQ(a.zoneLatchRearm, b.zoneLatchRearm);
    EXPECT_EQ(a.relayWorkLimit, b.relayWorkLimit);
    EXPECT_EQ(a.indicationFlags, b.indicationFlags);
    EXPECT_EQ(a.destinations, b.destinations);
    EXPECT_EQ(a.intervalDefs, b.intervalDefs);
}

// A configuration as a reading of the device numbers it: every destination and phone by its
// place (j + 1, k + 1), whatever its name. The device keeps no numbers.
inline Configuration numberedByPlace(Configuration c) {
    for (std::size_t j = 0; j < c.destinations.size(); ++j) {
        c.destinations[j].number = static_cast<int32_t>(j + 1);
        for (std::size_t k = 0; k < c.destinations[j].phones.size(); ++k)
            c.destinations[j].phones[k].number = static_cast<int32_t>(k + 1);
    }
    return c;
}

}  // namespace orl::test
