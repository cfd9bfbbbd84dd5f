#pragma once

#include "support/FakeStartNumberBox.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartNumberEntry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a window that follows race control shows, read on each of its signals as the main window
// does: the buttons with their colours, whether the settings and the start list may change, the
// clocks' timer, each clock's last reading (none before one was shown), where the focus was last
// sent and how often the export buttons were to be decided again.
struct ShownRace {
    explicit ShownRace(const RaceControl& race) {
        const auto readControls = [this, &race] {
            for (RaceButton b :
                 {RaceButton::Start, RaceButton::Stop, RaceButton::End, RaceButton::Reset}) {
                enabled[index(b)] = race.enabled(b);
                color[index(b)] = race.color(b);
            }
            setupAllowed = race.setupAllowed();
        };
        QObject::connect(&race, &RaceControl::controlsChanged, readControls);
        QObject::connect(&race, &RaceControl::clockRunningChanged,
                         [this](bool on) { clockOn = on; });
        QObject::connect(&race, &RaceControl::timeShown, [this](int clock, std::int32_t ms) {
            time[static_cast<std::size_t>(clock)] = ms;
        });
        QObject::connect(&race, &RaceControl::focusRequested, [this](RaceFocus f) { focus = f; });
        QObject::connect(&race, &RaceControl::exportStateChanged, [this] { ++exportUpdates; });
        readControls();
        clockOn = race.clockRunning();
    }
    static std::size_t index(RaceButton b) { return static_cast<std::size_t>(b); }

    std::array<bool, 4> enabled{};
    std::array<Color, 4> color{};
    bool setupAllowed = false;
    bool clockOn = false;
    std::array<std::optional<std::int32_t>, 2> time{};
    std::optional<RaceFocus> focus;
    int exportUpdates = 0;
};

// A race over the fakes as a freshly started program has it: the protocol laid out, race control
// initialised, race control and the start-number entry on one number box, and what race
// control's signals show a window. The tick counter starts at startTick.
struct RaceRig {
    explicit RaceRig(std::int32_t startTick = 1000) : ticks(startTick) {
        QObject::connect(&table, &ProtocolTable::columnWidthsReset, [this] { ++columnResets; });
        race.initialize();
        table.setupTable();
    }

    ProtocolTable table;
    FakeTickCounter ticks;
    FakeYesNoQuestion question;
    FakeStartNumberBox box;
    RaceControl race{table, ticks, box, question};
    StartNumberEntry entry{table, race, box};
    ShownRace shown{race};
    // How often the columns went back to their standard widths.
    int columnResets = 0;
};

// A race under way: competitors started a second apart from firstTick on (numbers 1, 2, 3, ...;
// by default three, at 10000, 11000 and 12000), the journal's entries collected.
struct StartedRaceRig : RaceRig {
    explicit StartedRaceRig(int starters = 3, std::int32_t firstTick = 10000) : RaceRig(firstTick) {
        QObject::connect(&race, &RaceControl::journalEntry,
                         [this](const JournalEntry& e) { entries.push_back(e); });
        for (int i = 0; i < starters; ++i) {
            race.start();
            ticks.advance(1000);
        }
    }
    // STOP of the competitor with the number at tick.
    void stopAt(const std::string& number, std::int32_t tick) {
        ticks.set(tick);
        table.selectRow(row(number));
        race.stop();
    }
    int row(const std::string& number) const {
        return table.findRow(ProtocolTable::kColNumber, number);
    }
    std::string cell(const std::string& number, int col) const {
        return table.getCell(col, row(number));
    }

    std::vector<JournalEntry> entries;
};

// The texts of one column in the competitor rows, from row 1 on.
inline std::vector<std::string> column(const ProtocolTable& table, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < table.rowCount(); ++r)
        out.push_back(table.getCell(col, r));
    return out;
}
