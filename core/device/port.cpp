/*
 * Opens, configures and closes the serial line through the Port interface, and wraps a port so
 * that its traffic is logged. OpenPort first closes any earlier connection, then opens the chosen
 * name, checks the line state, sets the speed, purges both buffers and applies the command
 * time-outs. Each failure is reported to the host and closes the port again. TracePort passes
 * every call on to the inner port and writes time-stamped notes for opens, closes, line settings,
 * time-outs, purges, writes and reads.
 */
#include "core/device/port.h"

#include <cstdio>
#include <ostream>

namespace orl {

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

std::string portDeviceName(const PortChoice& choice) {
    if (!choice.device.empty()) return choice.device;
    // The index is zero-based, so index 0 gives "COM1" and index 7 gives "COM8".
    return "COM" + std::to_string(choice.index + 1);
}

int OpenPort(Port& port, const PortChoice& choice, Host& host) {
    // Closing first runs afterClose and drops any connection left open, so a reopen of the same
    // Port starts from a closed state.
    ClosePort(port);
    const std::string name = portDeviceName(choice);
    OpenFailure why = OpenFailure::None;
    std::string detail;
    if (!port.open(name, why, detail)) {
        std::string text = "Не удаётся обнаружить " + name +
                           "\nВозможно ресурс используется другой программой.";
        if (!detail.empty()) text += "\n" + detail;
        host.error(text);
        port.close();
        return kPortCannotOpen;
    }
    if (!port.readLineState()) {
        host.error("Ошибка в конфигурирование COM - порта!");
        port.close();
        return kPortCannotReadState;
    }
    LineSettings line;
    // While the firmware loader is shown, the speed box is ignored and the line always runs at
    // 115200.
    line.baudRate = choice.loaderShown ? 115200 : choice.baudRate;
    if (!port.setLine(line)) {
        host.error("Ошибка в конфигурирование COM - порта!");
        port.close();
        return kPortCannotSetState;
    }
    // Both receive and transmit buffers are cleared before the command time-outs are set, so
    // nothing queued before the open is read as a reply.
    port.purge(kPurgeTxClear | kPurgeRxClear);
    SetPortTimeouts(port, kCommandTimeouts.readInterval, kCommandTimeouts.readTotalMultiplier,
                    kCommandTimeouts.readTotalConstant, kCommandTimeouts.writeTotalMultiplier,
                    kCommandTimeouts.writeTotalConstant);
    return kPortOpen;
}

void SetPortTimeouts(Port& port, uint32_t readInterval, uint32_t readTotalMultiplier,
                     uint32_t readTotalConstant, uint32_t writeTotalMultiplier,
                     uint32_t writeTotalConstant) {
    port.setTimeouts({readInterval, readTotalMultiplier, readTotalConstant, writeTotalMultiplier,
                      writeTotalConstant});
}

int ClosePort(Port& port) {
    // afterClose runs on every call, even when the port was never opened or is already closed.
    if (port.afterClose) port.afterClose();
    if (port.isOpen()) port.close();
    return 0;
}

// ---------------------------------------------------------------------------------------------
TracePort::TracePort(Port& inner, std::ostream& out)
    : inner_(inner), out_(out), start_(inner.clock().nowMs()) {}

void TracePort::stamp() {
    // The elapsed time in milliseconds is counted from this wrapper's construction. For example,
    // 12345 ms prints as "    12.345 " because the seconds are padded to six characters.
    const uint64_t t = inner_.clock().nowMs() - start_;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6llu.%03llu ", static_cast<unsigned long long>(t / 1000),
                  static_cast<unsigned long long>(t % 1000));
    out_ << buf;
}

void TracePort::note(const std::string& text) {
    stamp();
    out_ << text << '\n';
    out_.flush();
}

void TracePort::dump(const char* tag, const uint8_t* data, std::size_t n) {
    stamp();
    out_ << tag;
    char hex[4];
    for (std::size_t i = 0; i < n; ++i) {
        // hex holds a space, two hex digits and the terminator, which is exactly 4 bytes.
        std::snprintf(hex, sizeof hex, " %02X", data[i]);
        out_ << hex;
    }
    out_ << '\n';
    out_.flush();
}

bool TracePort::open(const std::string& name, OpenFailure& why, std::string& detail) {
    const bool ok = inner_.open(name, why, detail);
    note("open " + name + (ok ? "" : " failed" + (detail.empty() ? "" : ": " + detail)));
    return ok;
}
bool TracePort::isOpen() const { return inner_.isOpen(); }
void TracePort::close() {
    // The close is noted only when the inner port was open, so repeated ClosePort calls add no
    // lines.
    if (inner_.isOpen()) note("close");
    inner_.close();
}
bool TracePort::readLineState() { return inner_.readLineState(); }
bool TracePort::setLine(const LineSettings& line) {
    const bool ok = inner_.setLine(line);
    note("line " + std::to_string(line.baudRate) + " 8N1" + (ok ? "" : " refused"));
    return ok;
}
void TracePort::setTimeouts(const PortTimeouts& t) {
    inner_.setTimeouts(t);
    note("timeouts " + std::to_string(t.readInterval) + "," +
         std::to_string(t.readTotalMultiplier) + "," + std::to_string(t.readTotalConstant) + "," +
         std::to_string(t.writeTotalMultiplier) + "," + std::to_string(t.writeTotalConstant));
}
void TracePort::purge(unsigned flags) {
    inner_.purge(flags);
    note("purge " + std::to_string(flags));
}
std::size_t TracePort::write(const uint8_t* data, std::size_t n) {
    const std::size_t done = inner_.write(data, n);
    // Only the bytes actually written are dumped, and a write that sent fewer than n bytes is
    // tagged "TX (short)".
    dump(done == n ? "TX" : "TX (short)", data, done);
    return done;
}
std::size_t TracePort::read(uint8_t* data, std::size_t n) {
    const std::size_t got = inner_.read(data, n);
    // The tag shows received and requested counts. For example, "RX 3/8" means the read ended
    // after 3 of 8 bytes within the time-outs.
    const std::string tag = "RX " + std::to_string(got) + "/" + std::to_string(n);
    dump(tag.c_str(), data, got);
    return got;
}
bool TracePort::ctsOn() { return inner_.ctsOn(); }
void TracePort::waitForInput(uint32_t ms) { inner_.waitForInput(ms); }
std::size_t TracePort::pendingInput() { return inner_.pendingInput(); }
Clock& TracePort::clock() { return inner_.clock(); }

}  // namespace orl
