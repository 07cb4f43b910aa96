#include "port/serial_port.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace orl {

namespace {

std::mutex mapMutex;
std::map<int, std::string>& portMap() {
    static std::map<int, std::string> map;
    return map;
}

// "COM3" / "com3" / "Com3" -> 3; 0 when the name is not a port number.
int portNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 6) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Sort key: group (USB, ACM, built-in, others), then the trailing number, then the name.
struct PortKey {
    int group;
    long number;
    std::string name;
    bool operator<(const PortKey& o) const {
        return std::tie(group, number, name) < std::tie(o.group, o.number, o.name);
    }
};

PortKey keyOf(const std::string& path) {
    const std::string base = path.substr(path.rfind('/') + 1);
    int group = 3;
    if (base.rfind("ttyUSB", 0) == 0) group = 0;
    else if (base.rfind("ttyACM", 0) == 0) group = 1;
    else if (base.rfind("ttyS", 0) == 0) group = 2;
    std::size_t i = base.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(base[i - 1]))) --i;
    const long number = i < base.size() ? std::atol(base.c_str() + i) : -1;
    return {group, number, base};
}

// Nanoseconds one byte takes on the line at `baud` (10 bits a byte).
uint64_t lineByteNs(int baud) { return 10ull * 1000000000ull / uint64_t(std::max(baud, 1)); }

// Time left until `deadline` (ms since the clock's epoch), at least 0.
int remaining(uint64_t deadline) {
    const uint64_t now = systemClock().nowMs();
    return deadline > now ? static_cast<int>(std::min<uint64_t>(deadline - now, 1u << 30)) : 0;
}

}  // namespace

SerialPort::SerialPort() = default;
SerialPort::~SerialPort() { close(); }

void SerialPort::mapPort(int number, const std::string& path) {
    std::lock_guard lock(mapMutex);
    if (path.empty()) portMap().erase(number);
    else portMap()[number] = path;
}

std::vector<std::string> SerialPort::discoveredPorts() {
    std::vector<PortKey> keys;
    std::vector<std::string> paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string path = info.systemLocation().toStdString();
        if (std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
        paths.push_back(path);
        keys.push_back(keyOf(path));
    }
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> out;
    for (std::size_t i : order) out.push_back(paths[i]);
    return out;
}

namespace {
// "COMn" as mapped in this process or set in the environment; empty when neither says.
std::string chosenPort(int n) {
    {
        std::lock_guard lock(mapMutex);
        auto it = portMap().find(n);
        if (it != portMap().end()) return it->second;
    }
    const std::string var = "ORLICON_COM" + std::to_string(n);
    if (const char* env = std::getenv(var.c_str()); env && *env) return env;
    return {};
}
}  // namespace

std::string SerialPort::resolve(const std::string& name) {
    if (name.empty()) return {};
    if (name[0] == '/') return name;
    const int n = portNumber(name);
    if (n <= 0) return name;  // a bare device name ("ttyUSB0"): Qt looks it up under /dev
    if (std::string path = chosenPort(n); !path.empty()) return path;
    const auto found = discoveredPorts();
    if (static_cast<std::size_t>(n) <= found.size()) return found[n - 1];
    return {};
}

std::vector<std::string> SerialPort::resolveNumbered(int count) {
    std::vector<std::string> paths(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<std::string> found;
    bool searched = false;
    for (int n = 1; n <= count; ++n) {
        std::string path = chosenPort(n);
        if (path.empty()) {
            if (!searched) {
                found = discoveredPorts();
                searched = true;
            }
            if (static_cast<std::size_t>(n) <= found.size()) path = found[n - 1];
        }
        paths[n - 1] = std::move(path);
    }
    return paths;
}

bool SerialPort::open(const std::string& name, OpenFailure& why, std::string& detail) {
    close();
    const std::string path = resolve(name);
    if (path.empty()) {
        why = OpenFailure::NotFound;
        return false;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(path));
    if (!port->open(QIODevice::ReadWrite)) {
        const auto error = port->error();
        const std::string node = port->portName().startsWith('/')
                                     ? port->portName().toStdString()
                                     : path;
        if (error == QSerialPort::DeviceNotFoundError) {
            why = OpenFailure::NotFound;
        } else if (::access(node.c_str(), F_OK) == 0 && ::access(node.c_str(), R_OK | W_OK) != 0 &&
                   errno == EACCES) {
            why = OpenFailure::AccessDenied;
            detail = "Нет доступа к " + node +
                     ": пользователь не входит в группу dialout (sudo usermod -aG dialout $USER "
                     "и войти в систему заново).";
        } else {
            why = OpenFailure::Other;  // most often: held by another program
        }
        return false;
    }
    port_ = std::move(port);
    path_ = path;
    return true;
}

bool SerialPort::isOpen() const { return port_ && port_->isOpen(); }

void SerialPort::close() {
    if (port_) {
        port_->close();
        port_.reset();
    }
    path_.clear();
}

bool SerialPort::readLineState() {
    if (!isOpen()) return false;
    termios t{};
    return ::tcgetattr(static_cast<int>(port_->handle()), &t) == 0;
}

bool SerialPort::setLine(const LineSettings& line) {
    if (!isOpen()) return false;
    const bool ok = port_->setBaudRate(line.baudRate) &&
                    port_->setDataBits(QSerialPort::Data8) &&
                    port_->setParity(QSerialPort::NoParity) &&
                    port_->setStopBits(QSerialPort::OneStop) &&
                    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) return false;
    baudRate_ = line.baudRate;
    // DTR and RTS off. A pseudo-terminal has no modem lines and refuses; that is no fault.
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    port_->clearError();
    return true;
}

void SerialPort::purge(unsigned flags) {
    if (!isOpen()) return;
    QSerialPort::Directions dirs;
    if (flags & (kPurgeRxAbort | kPurgeRxClear)) dirs |= QSerialPort::Input;
    if (flags & (kPurgeTxAbort | kPurgeTxClear)) dirs |= QSerialPort::Output;
    if (dirs) port_->clear(dirs);
    port_->clearError();
}

std::size_t SerialPort::write(const uint8_t* data, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    const uint64_t byteNs = lineByteNs(baudRate_);
    // The write is bounded by its time-out, but never below the time the bytes need on the
    // line (10 bits a byte): a short time-out must not cut a frame at a low speed.
    const uint64_t lineMs = (uint64_t(n) * byteNs) / 1000000 + 1;
    uint64_t bound = uint64_t(timeouts_.writeTotalMultiplier) * n + timeouts_.writeTotalConstant;
    if (bound == 0) bound = 2000 + lineMs;  // "no time-out": still never hang on a dead line
    bound = std::max(bound, lineMs + 50);
    const uint64_t deadline = systemClock().nowMs() + bound;
    const auto begun = std::chrono::steady_clock::now();
    const int fd = static_cast<int>(port_->handle());

    // Anything still in Qt's own write buffer goes first (nothing normally: every write of
    // this class goes to the driver directly).
    while (port_->bytesToWrite() > 0) {
        const int wait = remaining(deadline);
        if (wait == 0 || !port_->waitForBytesWritten(wait)) break;
    }
    // Straight to the driver: one system call when it has room, which it nearly always has
    // for a frame. The descriptor is non-blocking; a full queue is waited out with poll.
    std::size_t done = 0;
    if (port_->bytesToWrite() == 0) {
        while (done < n) {
            const ssize_t w = ::write(fd, data + done, n - done);
            if (w > 0) {
                done += static_cast<std::size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
            const int wait = remaining(deadline);
            if (wait == 0) break;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, wait) < 0 && errno != EINTR) break;
        }
    }
    // Let the bytes leave the driver's queue too, so that the reply wait starts when the
    // request is out: sleep for the line time of what is still queued, to the microsecond, and
    // look again.
    for (;;) {
        int pending = 0;
        if (::ioctl(fd, TIOCOUTQ, &pending) != 0 || pending <= 0) break;
        if (remaining(deadline) == 0) break;
        const uint64_t ns = std::max<uint64_t>(uint64_t(pending) * byteNs, 20000);
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
    }
    // A driver queue that empties faster than the line can carry the bytes (a pseudo-terminal;
    // a USB adapter that takes them into its own buffer) would start the reply wait while the
    // request is still on its way: at 4800 baud a 56-byte WriteEEPROM needs 117 ms, more than
    // the 103 ms the reply header is waited for, and every such request would be sent twice,
    // its first answer coming in during the next exchange. So a write lasts at least the line
    // time of its bytes.
    const auto lineEnd = begun + std::chrono::nanoseconds(uint64_t(done) * byteNs);
    if (std::chrono::steady_clock::now() < lineEnd) std::this_thread::sleep_until(lineEnd);
    return done;
}

std::size_t SerialPort::read(uint8_t* data, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    if (readsReturnAtOnce(timeouts_)) {
        // Only what has arrived: take what the driver holds, without waiting.
        if (port_->bytesAvailable() < qint64(n)) {
            port_->waitForReadyRead(0);
            port_->clearError();
        }
        const qint64 r = port_->read(reinterpret_cast<char*>(data), qint64(n));
        return r > 0 ? static_cast<std::size_t>(r) : 0;
    }
    const uint64_t start = systemClock().nowMs();
    const uint64_t total =
        uint64_t(timeouts_.readTotalMultiplier) * n + timeouts_.readTotalConstant;
    constexpr uint64_t kNever = ~uint64_t(0);
    const uint64_t totalDeadline = total ? start + total : kNever;
    std::size_t got = 0;
    uint64_t lastByte = 0;
    // Below about 10000 baud a byte needs more than the 1 ms a byte that the command time-outs
    // allow, so a whole reply could never come in time (a 200-byte ReadEEPROM at 4800 baud
    // needs 425 ms of line time, the time-out gives 304). Once bytes come in, the read is
    // therefore not ended by the total time-out before the rest could have crossed the line;
    // the interval time-out still ends a read whose bytes stop coming, and a silent line still
    // ends on the total time-out.
    uint64_t paceDeadline = 0;
    for (;;) {
        if (port_->bytesAvailable() > 0) {
            const qint64 r = port_->read(reinterpret_cast<char*>(data + got), qint64(n - got));
            if (r > 0) {
                if (got == 0 && timeouts_.readInterval && totalDeadline != kNever) {
                    const uint64_t lineMs =
                        (uint64_t(n) * lineByteNs(baudRate_) + 999999) / 1000000;
                    paceDeadline = systemClock().nowMs() + lineMs + timeouts_.readInterval;
                }
                got += static_cast<std::size_t>(r);
                lastByte = systemClock().nowMs();
            }
        }
        if (got == n) break;
        uint64_t deadline = std::max(totalDeadline, paceDeadline);
        if (got > 0 && timeouts_.readInterval)
            deadline = std::min(deadline, lastByte + timeouts_.readInterval);
        const int wait = deadline == kNever ? -1 : remaining(deadline);
        if (wait == 0) break;
        if (!port_->waitForReadyRead(wait)) {
            const auto error = port_->error();
            port_->clearError();
            if (port_->bytesAvailable() > 0) continue;
            // A line that went away (adapter pulled out) cannot deliver anything more.
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) break;
        }
    }
    return got;
}

void SerialPort::waitForInput(uint32_t ms) {
    if (!isOpen()) {
        systemClock().sleepMs(ms);
        return;
    }
    if (port_->bytesAvailable() > 0) return;
    port_->waitForReadyRead(static_cast<int>(ms));
    port_->clearError();
}

std::size_t SerialPort::pendingInput() {
    if (!isOpen()) return 0;
    // What Qt has taken in already plus what still waits in the driver.
    int queued = 0;
    if (::ioctl(static_cast<int>(port_->handle()), FIONREAD, &queued) != 0 || queued < 0) queued = 0;
    return static_cast<std::size_t>(port_->bytesAvailable()) + static_cast<std::size_t>(queued);
}

bool SerialPort::ctsOn() {
    if (!isOpen()) return false;
    const bool on = port_->pinoutSignals() & QSerialPort::ClearToSendSignal;
    port_->clearError();
    return on;
}

}  // namespace orl
