// The comparison of two configurations by what the device carries (end-to-end and flow tests),
// with readable printing of the records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "tests/support/model_expect.h"
#include "core/app/model.h"
#include "core/app/text.h"

// Readable failures: the records as their numbers and texts (UTF-8).
namespace orl {
inline void PrintTo(const ItemRecord& r, std::ostream* os) {
    *os << "{";
    for (int x : r.v) *os << x << " ";
    *os << "\"" << toUtf8(r.text) << "\"}";
}
inline void PrintTo(const EventRecord& r, std::ostream* os) { PrintTo(static_cast<const ItemRecord&>(r), os); }
inline void PrintTo(const UserRecord& r, std::ostream* os) { PrintTo(static_cast<const ItemRecord&>(r), os); }
inline void PrintTo(const Phone& p, std::ostream* os) {
    *os << "{" << p.number << " " << p.formats << " " << p.options << " \"" << toUtf8(p.name)
        << "\" " << p.phoneNumber << " " << p.gsmPrefix << " " << p.linePrefix << "}";
}
inline void PrintTo(const Destination& d, std::ostream* os) {
    *os << "{" << d.number << " " << d.deliveryLimit << " " << d.confirmWait << " " << d.flags
        << " \"" << toUtf8(d.name) << "\" phones:";
    for (const auto& p : d.phones) PrintTo(p, os);
    *os << "}";
}
inline void PrintTo(const RelayEventEntry& e, std::ostream* os) {
    *os << "{" << e.unused << " " << e.key << " " << e.reaction << " " << e.priority << "}";
}
}  // namespace orl

namespace orl::e2e {

// SMS texts with their templates in lower case: the device holds placeholders as codes, and
// reading spells each code the one way the template language does ("%(prfUser)" comes back as
// "%(prfuser)").
inline std::vector<ItemRecord> smsFolded(std::vector<ItemRecord> texts) {
    for (auto& t : texts) t.text = lowerCp1251(t.text);
    return texts;
}

// What the device carries of a configuration. Not compared, because the memory image has no
// place for it: spareCode, operatorProfile (reading clears it), voiceMessageNames,
// nextDestinationNumber, the general block's reserved bytes, voiceCapacity (only programming's
// voice fetch sets it), fileName ("Read" after a reading), the views' change marks, the names of
// relay patterns (reading names them by position: "Вкл. непрерывно", "Меандр N", "Выкл") and the
// spelling of SMS placeholders (see smsFolded). The name numbers of destinations and phones are
// not in the device either: reading numbers them by their place (j + 1, k + 1), which is what
// `a`'s are compared against.
// Catalogue-derived lists (operator profiles, code definitions, command names) come from the
// same catalogue on both sides. With `bookkeeping` the address table copy and the stamp of the
// programming are compared too (a settings file does not hold them).
inline void expectSameDeviceData(const Configuration& written, const Configuration& b,
                                 bool bookkeeping = true) {
    const Configuration a = test::numberedByPlace(written);
    GeneralBlock g = a.general, h = b.general;
    for (GeneralBlock* x : {&g, &h}) {
        std::memset(x->reserved1, 0, sizeof x->reserved1);
        std::memset(x->reserved2, 0, sizeof x->reserved2);
        x->operatorProfile = 0;
        x->nextDestinationNumber = 0;
    }
    const auto* gb = reinterpret_cast<const uint8_t*>(&g);
    const auto* hb = reinterpret_cast<const uint8_t*>(&h);
    for (std::size_t i = 0; i < sizeof(GeneralBlock); ++i)
        EXPECT_EQ(int(gb[i]), int(hb[i])) << "general block byte " << i;
    test::expectSameNumbersAndArrays(a, b);
    EXPECT_EQ(a.intervalDescriptions, b.intervalDescriptions);
    EXPECT_EQ(a.relayEvents, b.relayEvents);
    ASSERT_EQ(a.relayReactions.size(), b.relayReactions.size());
    for (std::size_t i = 0; i < a.relayReactions.size(); ++i)
        EXPECT_EQ(a.relayReactions[i].v, b.relayReactions[i].v) << "relay pattern " << i;
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i) EXPECT_EQ(a.events[i], b.events[i]) << "event " << i;
    EXPECT_EQ(smsFolded(a.smsProfileTexts), smsFolded(b.smsProfileTexts));
    EXPECT_EQ(smsFolded(a.smsSubstrings), smsFolded(b.smsSubstrings));
    EXPECT_EQ(smsFolded(a.smsStrings), smsFolded(b.smsStrings));
    EXPECT_EQ(a.users, b.users);
    EXPECT_EQ(a.commands, b.commands);
    EXPECT_EQ(a.specialCommands, b.specialCommands);
    EXPECT_EQ(a.timeEntries, b.timeEntries);
    EXPECT_EQ(a.commandCount, b.commandCount);
    EXPECT_EQ(a.specialCommandCount, b.specialCommandCount);
    if (bookkeeping) {
        EXPECT_EQ(a.addressTableAddress, b.addressTableAddress);
        EXPECT_EQ(a.addressTable, b.addressTable);
        EXPECT_EQ(a.programmedStamp, b.programmedStamp);
    }
}

}  // namespace orl::e2e
