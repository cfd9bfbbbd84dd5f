#pragma once

#include <atomic>
#include <cstdint>

// The state of the simulated USB adapter: one page of a control file that the interposed
// library (in the program that opens the port) and the controller (in a test, a benchmark or
// simadapter-ctl, in any process) both map shared. Only lock-free atomics live here, so the
// page works across processes; the futex on `sequence` is a shared one for the same reason.
struct SimAdapterPage {
    static constexpr std::uint32_t kMagic = 0x52545341; // "RTSA"
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kSize = 4096;
    // Every open descriptor of the device holds a shared open-file-description lock on this
    // byte of the control file. The kernel drops it with the descriptor, also when its process
    // dies, so whether the device is open is always true to the fact.
    static constexpr long kOpenMark = kSize;

    // Set last when the page is laid out; a page without them is no adapter.
    std::atomic<std::uint32_t> magic;
    std::atomic<std::uint32_t> version;

    // Bumped after every change of the input lines, an unplug and a plug-in; a blocked
    // modem-status wait sleeps on it.
    std::atomic<std::uint32_t> sequence;
    // Input levels and their change counters in one word (see the Lines helpers below), so
    // a reader never sees a level without the count that belongs to it.
    std::atomic<std::uint64_t> lines;
    // TIOCM_DTR and TIOCM_RTS as the program set them.
    std::atomic<std::uint32_t> outputs;
    // HUPCL cleared: the last close leaves DTR and RTS as they are. By default, as on a real
    // port, they drop, and with them the power of a light barrier fed from DTR.
    std::atomic<std::uint32_t> keepLinesOnClose;

    std::atomic<std::uint32_t> exclusive;          // TIOCEXCL in force
    std::atomic<std::uint32_t> serialFlags;        // serial_struct.flags as last set
    std::atomic<std::uint32_t> lowLatencyRequests; // TIOCSSERIAL calls that asked for it
    std::atomic<std::uint32_t> waiters;            // threads inside a modem-status wait

    std::atomic<std::uint32_t> unplugged;
    // A plug-in makes a new device: descriptors of an earlier one stay dead, as in the kernel.
    std::atomic<std::uint32_t> generation;

    // The line settings, guarded by a spin lock (they change once per open).
    std::atomic<std::uint32_t> termiosLock;
    std::uint32_t termiosValid;
    std::uint32_t termiosFlags[4]; // c_iflag, c_oflag, c_cflag, c_lflag
    std::uint8_t termiosLine;
    std::uint8_t termiosChars[32];
    std::uint32_t termiosSpeeds[2]; // input, output: the B* constants
};

static_assert(sizeof(SimAdapterPage) <= SimAdapterPage::kSize);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the futex word must be a plain 32-bit integer");

// The packed input lines: four level bits, then a change counter per line. The counters
// wrap (DSR after 2^24 changes), as the driver's do after 2^32; a change is a difference.
namespace SimLines {
enum Line { Dsr = 0, Cts = 1, Dcd = 2, Ring = 3 };

struct Field {
    unsigned shift;
    unsigned bits;
};
inline constexpr Field kCounter[4] = {{4, 24}, {28, 16}, {44, 12}, {56, 8}};

constexpr bool level(std::uint64_t word, Line line) {
    return (word >> line) & 1u;
}

constexpr std::uint32_t count(std::uint64_t word, Line line) {
    const Field f = kCounter[line];
    return static_cast<std::uint32_t>((word >> f.shift) & ((std::uint64_t{1} << f.bits) - 1));
}

// The word with the line at the level; its counter moves only when the level changes.
constexpr std::uint64_t withLevel(std::uint64_t word, Line line, bool on) {
    if (level(word, line) == on)
        return word;
    const Field f = kCounter[line];
    const std::uint64_t mask = ((std::uint64_t{1} << f.bits) - 1) << f.shift;
    const std::uint64_t counter = ((word & mask) + (std::uint64_t{1} << f.shift)) & mask;
    return ((word & ~mask) | counter) ^ (std::uint64_t{1} << line);
}
} // namespace SimLines
