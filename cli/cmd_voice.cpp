// orlicon-cli voice list / play / record / delete: the voice messages page on the command line.
#include <iostream>

#include "cli/device_line.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/device/voice_ops.h"
#include "core/editor/voice.h"

namespace orl::cli {

namespace {

// Starts the model from the catalogue's defaults and then loads the settings file into it. When
// the catalogue check fails it returns false before the model is touched.
bool loadModel(const Args& args, const std::string& file, Configuration& model, Host& host) {
    Catalogue catalogue(args.catalogue);
    if (!catalogue.check(host)) return false;
    NewConfiguration(model, catalogue);
    return LoadSettingsFile(model, file, catalogue, host);
}

// Prints the count, the capacity with its readable duration, then one tab-separated line per entry
// of voice::rows. The lines are numbered from 1 by s, not by any field of the row.
void printTable(const Configuration& model) {
    std::cout << "count " << voice::messageCount(model) << "\n";
    std::cout << "capacity " << model.voiceCapacity << " ("
              << voice::durationText(model.voiceCapacity) << ")\n";
    int s = 0;
    for (const auto& row : voice::rows(model))
        std::cout << ++s << "\t" << row.duration << "\t" << toUtf8(row.name) << "\n";
}

// Takes at most one settings file. When a file is given, the names come from it, and after the
// device read the model is written back to that file. The file is loaded before the line is
// opened, so a bad file fails without touching the port.
int voiceList(Args& args, const DeviceLine& o) {
    if (args.rest.size() > 1) throw UsageError("voice list takes at most one settings file");
    const std::string file = args.rest.empty() ? std::string() : args.rest[0];
    StderrHost host;
    Configuration model;
    if (!file.empty() && !loadModel(args, file, model, host)) return kFailure;
    // With no file, every slot gets a default name so the table has names to print; slot 0 gets
    // voice::defaultName(1), slot 1 gets defaultName(2), and so on.
    if (file.empty())
        for (int i = 0; i < kVoiceMessages; ++i) model.voiceMessageNames[i] = voice::defaultName(i + 1);
    auto line = openSerialLine();
    if (!line) return kFailure;
    if (!ReadVoiceButton(line->port(), o.port, model, host)) return kFailure;
    // The file is saved before the table is printed, so a failed save ends with exit 1 and no
    // table.
    if (!file.empty() && !SaveSettingsFile(model, file, host)) return kFailure;
    printTable(model);
    return kOk;
}

// Plays one message: --message N is required, from 1 to kVoiceMessages. --seconds ranges from 1 to
// 86400; when it is absent, the fallback 0 reaches StopWaiter as "no time limit". Any argument
// left over is refused.
int voicePlay(Args& args, const DeviceLine& o) {
    std::string number;
    if (!takeOption(args, "--message", number)) throw UsageError("voice play needs --message N");
    const int n = static_cast<int>(parseNumber("--message", number, 1, kVoiceMessages));
    const long seconds = takeNumber(args, "--seconds", 1, 86400, 0);
    if (!args.rest.empty()) throw UsageError("unexpected argument '" + args.rest[0] + "'");
    StderrHost host;
    auto line = openSerialLine();
    if (!line) return kFailure;
    // Signals are redirected before the line is taken, so Ctrl-C only sets the flag that the
    // waiter checks and does not end the program mid-play.
    catchInterrupts();
    LineUse use(line->port(), o.port, host);
    if (!use.ok()) return kFailure;
    DeviceLink link(line->port(), host);
    // The waiter also watches standard input for Enter; for example, --seconds 30 sets a deadline
    // 30000 ms after now.
    StopWaiter waiter(static_cast<double>(seconds), true);
    // The hint is printed only when there is no time limit.
    if (seconds == 0) std::cerr << "playing message " << n << "; Enter or Ctrl-C stops it\n";
    return PlayVoiceMessage(link, n, waiter) == kTransactOk ? kOk : kFailure;
}

// Message s may name an existing message, which is re-recorded, or count + 1 for a new one. The
// voice table is taken from the loaded model when it holds one, else from the device.
int voiceRecord(Args& args, const DeviceLine& o) {
    std::string number, name;
    if (!takeOption(args, "--message", number)) throw UsageError("voice record needs --message N");
    const int s = static_cast<int>(parseNumber("--message", number, 1, kVoiceMessages));
    const bool named = takeOption(args, "--name", name);
    const long seconds = takeNumber(args, "--seconds", 1, 86400, 0);
    if (args.rest.size() != 1) throw UsageError("voice record needs one settings file FILE.dat");
    const std::string file = args.rest[0];

    StderrHost host;
    Configuration model;
    if (!loadModel(args, file, model, host)) return kFailure;
    auto line = openSerialLine();
    if (!line) return kFailure;
    catchInterrupts();
    RecordOutcome outcome = RecordOutcome::Failed;
    {
        LineUse use(line->port(), o.port, host);
        if (!use.ok()) return kFailure;
        DeviceLink link(line->port(), host);
        // The device is asked for the table only when the loaded model has none (voice::tableRead
        // is false).
        if (!voice::tableRead(model) && !ReadVoiceTable(link, model)) return kFailure;
        const int count = voice::messageCount(model);
        // For example, with count 3: s from 1 to 3 re-records an existing message; s 4 is accepted
        // only when voice::nextNewMessage is nonzero; s 5 or more is always refused.
        if (s > count + 1 || (s == count + 1 && voice::nextNewMessage(model) == 0)) {
            std::cerr << "orlicon-cli: --message " << s << ": the device holds " << count
                      << " messages; a new one is number " << count + 1 << " (at most "
                      << voice::kMaxAddedMessages << ")\n";
            return kFailure;
        }
        // A --name, converted to cp1251, takes precedence. Otherwise an existing slot keeps its
        // name from the model, and a new slot gets the default name for s.
        const std::string text = named ? toCp1251(name)
                                 : s <= count ? model.voiceMessageNames[s - 1]
                                              : voice::defaultName(s);
        StopWaiter waiter(static_cast<double>(seconds), true);
        RecordingHooks hooks;
        hooks.started = [&](bool stoppable) {
            std::cerr << "recording message " << s
                      << (stoppable ? "; Enter or Ctrl-C stops it\n"
                                    : " over its old length; it ends by itself\n");
        };
        outcome = RecordVoiceMessage(link, model, s, text, waiter, hooks);
    }
    // A refusal gets its own message. Any outcome other than Finished ends with exit 1 and leaves
    // the settings file unwritten.
    if (outcome == RecordOutcome::Refused) {
        std::cerr << "orlicon-cli: the device refused to record (no room left)\n";
        return kFailure;
    }
    if (outcome != RecordOutcome::Finished) return kFailure;
    if (!SaveSettingsFile(model, file, host)) return kFailure;
    // Prints the slot, the new length from voice::lengthUnits and the stored name converted to
    // UTF-8.
    std::cout << s << "\t" << voice::durationText(voice::lengthUnits(model, s)) << "\t"
              << toUtf8(model.voiceMessageNames[s - 1]) << "\n";
    return kOk;
}

// The test last == all catches both the case where both flags are given and the case where neither
// is.
int voiceDelete(Args& args, const DeviceLine& o) {
    const bool last = takeFlag(args, "--last"), all = takeFlag(args, "--all");
    if (last == all) throw UsageError("voice delete takes either --last or --all");
    if (args.rest.size() != 1) throw UsageError("voice delete needs one settings file FILE.dat");
    const std::string file = args.rest[0];
    StderrHost host;
    Configuration model;
    if (!loadModel(args, file, model, host)) return kFailure;
    auto line = openSerialLine();
    if (!line) return kFailure;
    LineUse use(line->port(), o.port, host);
    if (!use.ok()) return kFailure;
    DeviceLink link(line->port(), host);
    // The device's own count decides which message is the last one.
    if (!ReadVoiceTable(link, model)) return kFailure;
    // Only --last is refused on an empty device; --all goes ahead whatever the count.
    if (last && voice::messageCount(model) == 0) {
        std::cerr << "orlicon-cli: the device holds no voice messages\n";
        return kFailure;
    }
    const bool ok = last ? DeleteLastMessage(line->port(), o.port, model, host)
                         : DeleteAllMessages(line->port(), o.port, model, host);
    // The settings file is written only after the deletion succeeds, and the table is printed only
    // after that write.
    if (!ok || !SaveSettingsFile(model, file, host)) return kFailure;
    printTable(model);
    return kOk;
}

}  // namespace

// The sub-verb is removed before the device options are taken. takeDeviceLine runs before the
// sub-verb is matched, so even an unknown sub-verb fails first for a missing --port. withPassword
// is false, so --password is not taken here and stays in args.rest.
int cmdVoice(Args& args) {
    if (args.rest.empty()) throw UsageError("voice needs list, play, record or delete");
    const std::string what = args.rest[0];
    args.rest.erase(args.rest.begin());
    const DeviceLine o = takeDeviceLine(args, false);
    if (what == "list") return voiceList(args, o);
    if (what == "play") return voicePlay(args, o);
    if (what == "record") return voiceRecord(args, o);
    if (what == "delete") return voiceDelete(args, o);
    throw UsageError("voice " + what + ": list, play, record or delete expected");
}

}  // namespace orl::cli
