/*
 * Groups the time entry list by the event each entry names, and edits the entries in place. Each
 * entry is an ItemRecord: its TimeEvent slot holds the event position, TimeDay holds 0..31 (0
 * means every day), and TimeHour and TimeMinute hold the time. The tree and the chooser refer to
 * entries by their index in timeEntries. Removing an entry shifts the indices of every later one,
 * so a tree built before the removal no longer matches the list.
 */
#include "core/editor/time_events.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/app/text.h"

namespace orl::timed {

namespace {
int eventOf(const ItemRecord& r) { return r.v[Item::TimeEvent]; }
bool inTable(const Configuration& c, int event) {
    return event >= 0 && event < static_cast<int>(c.events.size());
}
}  // namespace

std::string timeText(const ItemRecord& entry) {
    char buf[48];
    std::string out;
    const int day = entry.v[Item::TimeDay];
    if (day != 0) {
        // Day 0 adds nothing. Day 5 at 7:30 gives "05 07:30:00".
        std::snprintf(buf, sizeof buf, "%.2d ", day);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:00", entry.v[Item::TimeHour], entry.v[Item::TimeMinute]);
    return out + buf;
}

std::vector<std::string> dayChoices() {
    std::vector<std::string> out{"Ежедневно"};
    for (int d = 1; d <= 31; ++d) out.push_back(std::to_string(d) + " числа в");
    return out;
}

std::optional<std::size_t> nextEntry(const Configuration& c, int event, std::size_t& position) {
    while (position < c.timeEntries.size()) {
        // position moves past each inspected entry before the test, so the next call continues
        // after the last match.
        const std::size_t i = position++;
        if (eventOf(c.timeEntries[i]) == event) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> entryOf(const Configuration& c, int event, std::size_t nth) {
    std::size_t position = 0;
    std::optional<std::size_t> found;
    // Calls nextEntry nth + 1 times from the start of the list, so the last match found is the
    // nth. Fewer matches than that give nullopt.
    for (std::size_t i = 0; i <= nth; ++i) {
        found = nextEntry(c, event, position);
        if (!found) return std::nullopt;
    }
    return found;
}

std::vector<EventNode> buildTree(const Configuration& c) {
    std::map<int, std::vector<std::size_t>> byEvent;
    for (std::size_t i = 0; i < c.timeEntries.size(); ++i)
        byEvent[eventOf(c.timeEntries[i])].push_back(i);
    // The two test events always get a node, with no entries when no entry names them.
    byEvent.try_emplace(kTestEvent1);
    byEvent.try_emplace(kTestEvent2);

    auto node = [&](int event, std::vector<std::size_t> entries) {
        EventNode n;
        n.event = event;
        n.defined = inTable(c, event);
        n.caption = n.defined ? toUtf8(c.events[static_cast<std::size_t>(event)].name())
                              : "Ошибка: событие не определено";
        n.entries = std::move(entries);
        return n;
    };
    std::vector<EventNode> out;
    // The test nodes come first even when their positions lie beyond the event table and they are
    // undefined.
    out.push_back(node(kTestEvent1, byEvent[kTestEvent1]));
    out.push_back(node(kTestEvent2, byEvent[kTestEvent2]));
    std::vector<EventNode> undefined;
    // std::map iterates in ascending event order. Defined nodes therefore follow that order, and
    // undefined ones (negative or beyond the table) are appended after them in the same order.
    for (auto& [event, entries] : byEvent) {
        if (event == kTestEvent1 || event == kTestEvent2) continue;
        (inTable(c, event) ? out : undefined).push_back(node(event, entries));
    }
    out.insert(out.end(), undefined.begin(), undefined.end());
    return out;
}

std::optional<std::size_t> addEntry(Configuration& c, int event) {
    // Refuses positions beyond the table and above 127, and leaves the list unchanged in that
    // case.
    if (!inTable(c, event) || event > kMaxScheduledEvent) return std::nullopt;
    ItemRecord r;
    r.v[Item::TimeEvent] = event;
    c.timeEntries.push_back(r);
    return c.timeEntries.size() - 1;
}

void removeEntry(Configuration& c, std::size_t index) {
    if (index < c.timeEntries.size())
        c.timeEntries.erase(c.timeEntries.begin() + static_cast<std::ptrdiff_t>(index));
}

void clearEvent(Configuration& c, int event) {
    // Walking from the end means each erase shifts only entries already checked, so no match is
    // skipped.
    for (std::size_t i = c.timeEntries.size(); i-- > 0;)
        if (eventOf(c.timeEntries[i]) == event) removeEntry(c, i);
}

void setDay(Configuration& c, std::size_t index, int day) {
    // An index beyond the list or a day outside 0..31 leaves the entry unchanged.
    if (index < c.timeEntries.size() && day >= 0 && day <= 31)
        c.timeEntries[index].v[Item::TimeDay] = day;
}

void setTime(Configuration& c, std::size_t index, int hour, int minute) {
    if (index >= c.timeEntries.size() || hour < 0 || hour > 23 || minute < 0 || minute > 59) return;
    c.timeEntries[index].v[Item::TimeHour] = hour;
    c.timeEntries[index].v[Item::TimeMinute] = minute;
}

std::vector<int> eventsWithoutNode(const Configuration& c) {
    std::vector<int> out;
    // last is capped at 127. For an empty table it is -1, and the loop does not run.
    const int last = std::min(static_cast<int>(c.events.size()) - 1, kMaxScheduledEvent);
    const auto nodes = buildTree(c);
    for (int e = 0; e <= last; ++e) {
        // buildTree always holds nodes for events 1 and 2, so those two are never offered.
        const bool shown = std::any_of(nodes.begin(), nodes.end(),
                                       [&](const EventNode& n) { return n.event == e; });
        if (!shown) out.push_back(e);
    }
    return out;
}

}  // namespace orl::timed
