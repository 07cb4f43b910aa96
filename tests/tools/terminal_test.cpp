// The terminal's logic: screen text, the key queue, the capture file, one turn of the loop.
#include <gtest/gtest.h>

#include "core/device/fake_port.h"
#include "core/tools/terminal.h"
#include "tests/support/temp_dir.h"

using namespace orl;
using namespace orl::terminal;
using Bytes = std::vector<uint8_t>;

// Each case checks that LF is dropped, each CR becomes CRLF, and every other byte, NUL included,
// passes unchanged.
TEST(Terminal, ScreenDropsLineFeedsAndShowsCarriageReturnsAsLineBreaks) {
    struct Case {
        Bytes in;
        std::string screen;
    };
    const Case cases[] = {
        {{'O', 'K', '\r', '\n'}, "OK\r\n"},
        {{'\n', '\n'}, ""},
        {{'a', '\r', '\r', 'b'}, "a\r\n\r\nb"},
        {{'\n', 'A', 'T', '\r'}, "AT\r\n"},
        {{0x00, 0xFF, 0x1B}, std::string("\0\xFF\x1B", 3)},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(screenText(c.in.data(), c.in.size()), c.screen);
}

TEST(Terminal, ModemModeFrame) {
    EXPECT_EQ(modemModeFrame(), (Bytes{0x00, 0x01, 0xFE, 0x2F, 0x01, 0x2E}));
}

TEST(Terminal, KeyQueueHoldsAThousandAndKeepsOrder) {
    KeyQueue q;
    // The queue holds exactly 1000 keys. push returns false once it is full.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(q.push(uint8_t(i)));
    EXPECT_FALSE(q.push(1)) << "key 1001 is dropped";
    Bytes more(10, 7);
    // pushSome returns how many bytes it accepted: 0 on a full queue.
    EXPECT_EQ(q.pushSome(more.data(), more.size()), 0u);
    Bytes all = q.take();
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all[999], uint8_t(999));
    q.push('c');
    // putBack puts bytes back in front of queued keys, so 0 and 1 come out before 'c'.
    q.putBack(all.data(), 2);
    EXPECT_EQ(q.take(), (Bytes{0, 1, 'c'}));
}

namespace {
// Records each delivered piece and each CTS change, so the test can check piece sizes and the
// order of events.
struct RecordingSink : Sink {
    std::vector<Bytes> pieces;
    std::vector<bool> cts;
    void received(const uint8_t* b, std::size_t n) override { pieces.emplace_back(b, b + n); }
    void ctsChanged(bool on) override { cts.push_back(on); }
};
}  // namespace

TEST(Terminal, TurnReadsBurstsInPiecesSendsKeysAndWatchesCts) {
    FakePort port;
    std::string why;
    OpenFailure f;
    port.open("COM1", f, why);
    port.setTimeouts(kTerminalTimeouts);
    port.cts = false;
    Bytes burst(2500);
    // i * 7 wraps mod 256, giving a non-repeating-looking pattern, so a reordered or dropped piece
    // would show in the joined bytes.
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = uint8_t(i * 7);
    port.inject(burst);
    KeyQueue keys;
    keys.push('A');
    keys.push('T');
    Link link(port, keys);
    RecordingSink sink;
    // One turn reads the whole 2500-byte burst and returns its size. It delivers it in pieces of
    // at most 1000 bytes: 1000, 1000, 500.
    EXPECT_EQ(link.turn(sink), burst.size());
    ASSERT_EQ(sink.pieces.size(), 3u);
    EXPECT_EQ(sink.pieces[0].size(), 1000u);
    EXPECT_EQ(sink.pieces[2].size(), 500u);
    Bytes joined;
    for (auto& p : sink.pieces) joined.insert(joined.end(), p.begin(), p.end());
    EXPECT_EQ(joined, burst);
    ASSERT_EQ(port.writes.size(), 1u);
    // Both queued keys go out in a single write.
    EXPECT_EQ(port.writes[0], (Bytes{'A', 'T'}));
    // CTS is only reported when it changes; its off state at the start causes no event.
    EXPECT_TRUE(sink.cts.empty()) << "CTS starts off";
    port.cts = true;
    link.turn(sink);
    port.cts = false;
    link.turn(sink);
    EXPECT_EQ(sink.cts, (std::vector<bool>{true, false}));
    // With nothing pending and CTS unchanged, a turn reads nothing and returns 0.
    EXPECT_EQ(link.turn(sink), 0u);
}

TEST(Terminal, CaptureKeepsRawBytesBetweenMarkers) {
    test::TempDir dir;
    const std::string path = dir.path("t.cap");
    Capture cap;
    // Replace truncates the file. The date and time strings go into the opening marker as given.
    ASSERT_TRUE(cap.start(path, Capture::Mode::Replace, "13.12.2026", "01:02:03"));
    const Bytes ok{'O', 'K', '\r', '\n'};
    cap.write(ok.data(), ok.size());
    cap.cts(true, "01:02:04");
    cap.cts(false, "01:02:05");
    cap.stop("13.12.2026", "01:02:06");
    EXPECT_FALSE(cap.active());
    // Every marker sits between newlines. Captured bytes, CR LF included, go in raw between the
    // markers.
    const std::string first =
        "\n[Capture: 13.12.2026 01:02:03]\nOK\r\n\n[Cts On: 01:02:04]\n\n[Cts Off: 01:02:05]\n"
        "\n[End: 13.12.2026 01:02:06]\n";
    EXPECT_EQ(dir.read("t.cap"), first);
    // Appending adds a new section; replacing starts anew.
    ASSERT_TRUE(cap.start(path, Capture::Mode::Append, "d", "t"));
    cap.stop("d", "u");
    EXPECT_EQ(dir.read("t.cap"), first + "\n[Capture: d t]\n\n[End: d u]\n");
    ASSERT_TRUE(cap.start(path, Capture::Mode::Replace, "d", "t"));
    cap.stop("d", "u");
    EXPECT_EQ(dir.read("t.cap"), "\n[Capture: d t]\n\n[End: d u]\n");
    // start fails when the file cannot be opened, and capture stays inactive.
    EXPECT_FALSE(cap.start(dir.path("no/such/dir.cap"), Capture::Mode::Replace, "d", "t"));
    EXPECT_FALSE(cap.active());
}
