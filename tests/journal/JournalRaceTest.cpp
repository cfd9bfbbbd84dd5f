#include "barrier/LightBarrier.h"
#include "barrier/LineEdge.h"
#include "barrier/SerialPortWatcher.h"
#include "journal/JournalEntry.h"
#include "support/BarrierRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr std::uint32_t kDsr = ModemStatus::kDsrOn;

// Race control and the light barrier, the barrier's edges handed in as the port's relay does,
// the journal's entries of both collected as lines (without the wall clock, which the journal
// stamps).
struct JournalRig : BarrierRig {
    JournalRig() {
        const auto record = [this](const JournalEntry& e) {
            lines.push_back(journalLine(e).substr(2));
        };
        QObject::connect(&race, &RaceControl::journalEntry, record);
        QObject::connect(&barrier, &LightBarrier::journalEntry, record);
        // A configured port: the LEDs switch.
        setPort(5);
    }
    void edge(std::int32_t tick, std::uint32_t status) { barrier.onEdge({tick, status}); }

    std::vector<std::string> lines;
};
} // namespace

TEST(JournalRace, EveryCommandAndEveryEdgeWithWhatBecameOfIt) {
    JournalRig j;
    ASSERT_EQ(j.barrier.ledKind(BarrierLed::Start), LedKind::Green);
    ASSERT_EQ(j.barrier.ledKind(BarrierLed::Stop), LedKind::Red);

    j.race.start();      // F5 at 50000: number 1
    j.edge(50020, kDsr); // within the START's lock-out
    j.edge(50030, 0);    // the beam closes again
    j.edge(51000, kDsr); // START of number 2 by the barrier
    j.edge(51500, 0);
    j.rig.table.selectRow(1); // number 1 is selected for STOP, its LED is red
    j.edge(52000, kDsr);
    j.edge(52010, 0);
    j.barrier.toggleStopLed();
    j.edge(53000, kDsr); // STOP of number 1 by the barrier; 2 still runs
    j.edge(53010, 0);
    j.edge(53020, 0); // the same line state again
    j.rig.ticks.set(54500);
    j.race.stop(); // F9: number 2
    j.rig.ticks.set(55000);
    j.race.endRace();
    j.edge(55500, kDsr); // after END neither command is there
    j.rig.ticks.set(56000);
    j.rig.question.answers = {YesNoQuestion::kYes};
    j.race.reset();

    const std::vector<std::string> expected = {
        "START;50000;1;1;;;0,00;;;\n",
        "LICHTSCHRANKE;50020;;;;;;DSR ein;ignoriert: Sperrzeit 50 ms;\n",
        "LICHTSCHRANKE;50030;;;;;;DSR aus;keine Auslösung (Gegenflanke);\n",
        "LICHTSCHRANKE;51000;;;;;;DSR ein;START;\n",
        "START;51000;2;2;;;1,00;;;\n",
        "LICHTSCHRANKE;51500;;;;;;DSR aus;keine Auslösung (Gegenflanke);\n",
        "LICHTSCHRANKE;52000;;;;;;DSR ein;ignoriert: LED rot;\n",
        "LICHTSCHRANKE;52010;;;;;;DSR aus;keine Auslösung (Gegenflanke);\n",
        "LICHTSCHRANKE;53000;;;;;;DSR ein;STOPP;\n",
        "STOPP;53000;1;1;3,00;3000;;;;\n",
        "LICHTSCHRANKE;53010;;;;;;DSR aus;keine Auslösung (Gegenflanke);\n",
        "LICHTSCHRANKE;53020;;;;;;DSR aus;ignoriert: Leitung unverändert;\n",
        "STOPP;54500;2;2;3,50;3500;;;;\n",
        "ENDE;55000;;;;;;;;\n",
        "LICHTSCHRANKE;55500;;;;;;DSR ein;ignoriert: kein START oder STOPP möglich;\n",
        "RESET;56000;;;;;;;;\n",
    };
    EXPECT_EQ(j.lines, expected);
}

TEST(JournalRace, ARefusedResetWritesNothing) {
    JournalRig j;
    j.race.start();
    j.race.endRace();
    j.lines.clear();
    j.rig.question.answers = {YesNoQuestion::kNo};
    j.race.reset();
    EXPECT_TRUE(j.lines.empty()) << j.lines.front();
}
