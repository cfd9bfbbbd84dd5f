#pragma once

#include "barrier/LightBarrier.h"
#include "barrier/SerialPortWatcher.h"
#include "journal/JournalEntry.h"
#include "support/FakeSerialLine.h"
#include "support/RaceRig.h"
#include "support/RecordingErrorReport.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a window that follows the light barrier shows, read on each of its signals as the main
// window does: each LED's kind, whether the LEDs are shown, their tooltip (the port note) and
// the failure notices, in order. Read once at the start, as the window does when it begins to
// follow; from then on only a signal brings a change here.
struct ShownBarrier {
    explicit ShownBarrier(const LightBarrier& barrier) {
        const auto readLeds = [this, &barrier] {
            for (BarrierLed led : {BarrierLed::Start, BarrierLed::Stop})
                leds[index(led)] = barrier.ledKind(led);
            ledsShown = barrier.ledsShown();
        };
        QObject::connect(&barrier, &LightBarrier::ledsChanged, &context, readLeds);
        QObject::connect(&barrier, &LightBarrier::portNoteChanged, &context,
                         [this, &barrier] { note = barrier.portNote(); });
        QObject::connect(&barrier, &LightBarrier::failed, &context,
                         [this](const std::string& message) { failures.push_back(message); });
        readLeds();
        note = barrier.portNote();
    }
    static std::size_t index(BarrierLed led) { return static_cast<std::size_t>(led); }
    LedKind kind(BarrierLed led) const { return leds[index(led)]; }

    // The connections go with it.
    QObject context;
    std::array<LedKind, 2> leds{};
    bool ledsShown = false;
    std::string note;
    std::vector<std::string> failures;
};

// The light barrier as the session has it, over a fake serial line: on a race rig (its tick
// counter at startTick), its port's events connected, what its signals show a window, and its
// journal entries in order. Its settings change one part at a time, the rest kept.
struct BarrierRig {
    explicit BarrierRig(std::int32_t startTick = 50000) : rig(startTick) {
        barrier.initialize();
        QObject::connect(&barrier, &LightBarrier::journalEntry, &shown.context,
                         [this](const JournalEntry& e) { journal.push_back(e); });
    }

    void setPort(std::uint8_t port) {
        change([&](BarrierSettings& s) { s.port = port; });
    }
    void setPolarity(std::int32_t polarity) {
        change([&](BarrierSettings& s) { s.polarity = polarity; });
    }
    void setStartLine(std::optional<ModemLine> line) {
        change([&](BarrierSettings& s) { s.startLine = line; });
    }
    void setStartPolarity(std::int32_t polarity) {
        change([&](BarrierSettings& s) { s.startPolarity = polarity; });
    }
    template <typename Change> void change(Change apply) {
        BarrierSettings s = barrier.settings();
        apply(s);
        barrier.setSettings(s);
    }

    RaceRig rig;
    ProtocolTable& table = rig.table;
    FakeTickCounter& ticks = rig.ticks;
    RaceControl& race = rig.race;
    FakeSerialLine line;
    RecordingErrorReport portErrors;
    SerialPortWatcher comPort{line, rig.ticks, portErrors};
    LightBarrier barrier{comPort, race};
    ShownBarrier shown{barrier};
    std::vector<JournalEntry> journal;
};
