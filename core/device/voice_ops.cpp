/*
 * Runs the device's voice-message operations and keeps the model's voice fields in step with what
 * the device reports. The button-level functions open the line through a scoped LineUse, build a
 * DeviceLink on it, call one protocol exchange and then update the message count. PlayVoiceMessage
 * and RecordVoiceMessage take a link that is already open and wait through the VoiceWaiter between
 * checks. Recording polls the device every kVoicePollMs, turns each report into a
 * RecordingProgress for the hooks, and stores the length and name only after the device reports
 * status 1.
 */
#include "core/device/voice_ops.h"

#include <algorithm>

#include "core/device/memory_map.h"
#include "core/editor/voice.h"

namespace orl {

// A line that is already open is used as it is and stays open afterwards. Otherwise openedHere_ is
// set before the attempt, so the destructor calls ClosePort whatever OpenPort returned, and ok()
// is true only for kPortOpen.
LineUse::LineUse(Port& port, const PortChoice& choice, Host& host) : port_(port) {
    if (port.isOpen()) {
        ok_ = true;
        return;
    }
    openedHere_ = true;
    ok_ = OpenPort(port, choice, host) == kPortOpen;
}

LineUse::~LineUse() {
    if (openedHere_) ClosePort(port_);
}

bool ReadVoiceTable(DeviceLink& link, Configuration& model) {
    // The address table is needed only to find the two tables: the model's copy stays as it is.
    Configuration scratch;
    // A non-zero result from LoadAddressTable, or an empty addressTable, ends the read before any
    // table is fetched.
    if (link.LoadAddressTable(scratch) || !scratch.addressTable) return false;
    uint8_t general[10] = {};
    uint8_t table[TableSize::VoiceRead] = {};
    // Both tables are read before the model is touched, so if either read fails the model's voice
    // fields stay unchanged.
    if (link.ReadMemoryAgreed(general, TableAddress(scratch, Entry::General), sizeof general) != 0 ||
        link.ReadMemoryAgreed(table, TableAddress(scratch, Entry::Voice), sizeof table) != 0)
        return false;
    // Byte 8 of the general table is the message count. A count above kVoiceMessages is reported
    // and the fetched tables are discarded.
    if (general[8] > kVoiceMessages) {
        link.host().error("Устройство сообщило " + std::to_string(general[8]) +
                          " голосовых сообщений, а их может быть не больше " +
                          std::to_string(kVoiceMessages));
        return false;
    }
    ApplyFetchedVoice(model, general, table);
    return true;
}

bool ReadVoiceButton(Port& port, const PortChoice& choice, Configuration& model, Host& host) {
    LineUse line(port, choice, host);
    if (!line.ok()) return false;
    // link is declared after line, so it is destroyed before LineUse closes the port.
    DeviceLink link(port, host);
    return ReadVoiceTable(link, model);
}

namespace {

bool deleteKeeping(Port& port, const PortChoice& choice, Configuration& model, Host& host,
                   int keep, int* selected) {
    LineUse line(port, choice, host);
    if (!line.ok()) return false;
    DeviceLink link(port, host);
    if (DeleteMessages(link, keep) != kTransactOk) return false;
    model.general.voiceMessageCount = static_cast<uint8_t>(keep);
    // The selection moves back one place and is clamped to 0..keep. For example, keep 3 with
    // selected 2 gives 1, and selected 0 gives -1, which is clamped to 0. With keep 0 the
    // selection is always 0.
    if (selected) *selected = std::clamp(keep == 0 ? 0 : *selected - 1, 0, keep);
    return true;
}

}  // namespace

bool DeleteLastMessage(Port& port, const PortChoice& choice, Configuration& model, Host& host,
                       int* selected) {
    const int count = voice::messageCount(model);
    // With no messages nothing is sent and the line is not opened.
    if (count < 1) return false;
    return deleteKeeping(port, choice, model, host, count - 1, selected);
}

bool DeleteAllMessages(Port& port, const PortChoice& choice, Configuration& model, Host& host,
                       int* selected) {
    // There is no count check here, so the line is opened and the delete is sent even when the
    // model holds no messages.
    return deleteKeeping(port, choice, model, host, 0, selected);
}

int PlayVoiceMessage(DeviceLink& link, int number, VoiceWaiter& waiter) {
    const int r = PlayMessage(link, number);
    // When PlayMessage fails the function returns at once, so StopPlayback runs only after a
    // playback has started.
    if (r != kTransactOk) return r;
    while (!waiter.stopRequested()) waiter.wait(kVoicePollMs);
    StopPlayback(link.port());
    return r;
}

RecordOutcome RecordVoiceMessage(DeviceLink& link, Configuration& model, int s,
                                 const std::string& name, VoiceWaiter& waiter,
                                 const RecordingHooks& hooks) {
    int count = voice::messageCount(model);
    if (s < 1 || s > count + 1 || s > kVoiceMessages) return RecordOutcome::Invalid;
    // inner means a message before the last one. When the last message is re-recorded, count drops
    // by one so that the device takes s as a new message at count + 1. For example, count 4 with s
    // 4 gives count 3.
    const bool inner = count > s;
    if (count == s) --count;  // the last message is recorded anew at the end
    // The count is written before the start, so a refused or failed recording leaves the lowered
    // count in the model.
    model.general.voiceMessageCount = static_cast<uint8_t>(count);

    VoiceStatus status;
    if (RecordMessageStart(link, count, s, inner, status) != kTransactOk)
        return RecordOutcome::Failed;
    if (status.status == 2) return RecordOutcome::Refused;

    // Only a message recorded at the end may be stopped by the user. An inner one runs until the
    // device finishes it.
    if (hooks.started) hooks.started(!inner);
    RecordingProgress shown;
    shown.scale = voice::recordingScale(model, count);
    long seen = 0;  // inner: the most room the device reported
    uint8_t level = 0x80;
    // The loop continues while the device reports status 0. Status 1 means finished, and 255 is
    // set here when a poll fails, which ends the loop with Failed.
    while (status.status == 0) {
        long v = status.length();
        // For an inner message the device counts the remaining room down. seen keeps the largest
        // report as the scale, so position counts up. For example, a report of 400 gives position
        // 0 with scale 400, and a later report of 350 gives position 50.
        if (inner) {
            v = std::max(v, 0L);
            if (v > seen) {
                seen = v;
                shown.scale = seen;
            }
            shown.position = seen - v;
        } else {
            shown.position = v;
        }
        if (hooks.progress) hooks.progress(shown);
        const long bar = std::clamp(shown.position, 0L, std::max(shown.scale, 0L));
        // levelByte receives the previous level byte, which starts at 0x80, and the bar is clamped
        // into 0..scale.
        level = voice::levelByte(bar, shown.scale, level);
        waiter.wait(kVoicePollMs);
        const bool keepGoing = !waiter.stopRequested();
        if (RecordMessagePoll(link, keepGoing, level, status) != kTransactOk) status.status = 255;
    }
    if (status.status != 1) return RecordOutcome::Failed;

    // The count grows only for a message placed at the end, including a re-recorded last message
    // whose count was lowered. An inner message keeps the count.
    if (count < s) model.general.voiceMessageCount = static_cast<uint8_t>(count + 1);
    // A negative high length byte is stored as 0.
    model.general.voiceLengthHigh[s - 1] = static_cast<uint8_t>(std::max(status.lengthHigh, 0));
    model.general.voiceLengthLow[s - 1] = static_cast<uint8_t>(status.lengthLow);
    model.voiceMessageNames[s - 1] = name;
    return RecordOutcome::Finished;
}

}  // namespace orl
