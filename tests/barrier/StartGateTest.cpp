#include "barrier/LightBarrier.h"
#include "barrier/LineEdge.h"
#include "barrier/SerialPortWatcher.h"
#include "support/BarrierRig.h"
#include "support/EventLoopGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The start gate beside the finish line: start-line edges START the next competitor in start
// order, DSR edges STOP the selected one, each line with its own lock-out.
namespace {
constexpr std::uint32_t kDsr = ModemStatus::kDsrOn;
constexpr std::uint32_t kCts = ModemStatus::kCtsOn;

struct GateRig : BarrierRig {
    explicit GateRig(std::optional<ModemLine> startLine = ModemLine::Cts) {
        setPort(5);
        setStartLine(startLine);
        // Opened as at start-up: with a start gate both LEDs come up green.
        barrier.openConfiguredPort();
        QObject::connect(&barrier, &LightBarrier::journalEntry, [this](const JournalEntry& e) {
            if (e.event == JournalEvent::BarrierEdge)
                edges.push_back(e.line + (*e.lineOn ? " ein: " : " aus: ") + edgeFateName(*e.fate));
        });
    }

    // The beam of the start gate (CTS) or the finish line (DSR) broken at tick and closed again
    // 20 ms later, handed in as the port's relay does; polarity "Ein" on both lines.
    void startBeam(std::int32_t tick) { pulse(tick, ModemLine::Cts); }
    void finishBeam(std::int32_t tick) { pulse(tick, ModemLine::Dsr); }
    void pulse(std::int32_t tick, ModemLine line) {
        status ^= modemBit(line);
        barrier.onEdge({tick, status, line});
        status ^= modemBit(line);
        barrier.onEdge({tick + 20, status, line});
    }

    std::string cell(int col, const std::string& number) const {
        const int r = table.findRow(ProtocolTable::kColNumber, number);
        return r > 0 ? table.getCell(col, r) : "no row " + number;
    }
    std::string timeOf(const std::string& number) const {
        return cell(ProtocolTable::kColTime, number);
    }
    std::string selectedNumber() const {
        return table.getCell(ProtocolTable::kColNumber, table.currentRow());
    }

    std::uint32_t status = 0;
    std::vector<std::string> edges; // the journal's edge entries: line, level, fate
};
} // namespace

// Starts interleave with finishes 35 ms apart, closer than the lock-out: every time is its
// finish edge minus its start edge, and each finish stops the competitor who started first.
TEST(StartGate, ATimeTrialRunsWithoutAKey) {
    GateRig g;
    g.rig.entry.loadStartList({"7", "3", "12"});
    g.startBeam(100000);
    g.startBeam(101000);
    g.finishBeam(101035); // 7
    g.startBeam(102000);
    g.finishBeam(102035); // 3
    g.finishBeam(103500); // 12

    EXPECT_EQ(g.timeOf("7"), "1,03");
    EXPECT_EQ(g.timeOf("3"), "1,03");
    EXPECT_EQ(g.timeOf("12"), "1,50");
    EXPECT_EQ(g.cell(ProtocolTable::kColSplit, "3"), "1,00");
    EXPECT_EQ(column(g.table, ProtocolTable::kColPlace),
              (std::vector<std::string>{"1", "1", "3", "-"}));
    EXPECT_EQ(g.edges.front(), "CTS ein: START");
    EXPECT_EQ(g.edges[4], "DSR ein: STOPP");
    EXPECT_EQ(g.edges[1], "CTS aus: keine Auslösung (Gegenflanke)");
}

// The selection stays on the next finisher while the gate starts the ones behind him, and the
// start-number box keeps what the operator is typing.
TEST(StartGate, TheNextFinisherStaysSelectedAndTheBoxKeepsItsText) {
    GateRig g;
    g.rig.entry.loadStartList({"7", "3", "12"});
    g.startBeam(100000);
    EXPECT_EQ(g.selectedNumber(), "7");
    EXPECT_TRUE(g.race.enabled(RaceButton::Stop));
    g.rig.box.type("12");
    g.startBeam(101000);
    g.startBeam(102000);
    EXPECT_EQ(g.selectedNumber(), "7");
    EXPECT_EQ(g.rig.box.text(), "12");
    EXPECT_TRUE(g.race.enabled(RaceButton::Stop));
    EXPECT_EQ(g.race.startTick(), 100000); // the competitor clock runs for number 7
}

// Without a start list the gate starts the spare row, numbered by its row: what the box
// holds belongs to the selected competitor and is no start number for the gate.
TEST(StartGate, WithoutAStartListTheSpareRowStartsWithItsRowNumber) {
    GateRig g;
    g.startBeam(100000);
    g.rig.box.type("99");
    g.startBeam(101000);
    EXPECT_EQ(column(g.table, ProtocolTable::kColNumber), (std::vector<std::string>{"1", "2", ""}));
    EXPECT_EQ(g.selectedNumber(), "1");
    EXPECT_EQ(g.rig.box.text(), "99");
}

TEST(StartGate, TheNextStartFollowsTheListWhateverTheTableOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> list;
        std::vector<std::string> startedByKey; // selected and started with F5 first
        bool sortByNumberDescending;
        std::string next;
    };
    const Case cases[] = {
        {"list order", {"7", "3", "12"}, {}, false, "7"},
        {"sorted by number", {"7", "3", "12"}, {}, true, "7"},
        {"one started by key", {"7", "3", "12"}, {"7"}, true, "3"},
        {"duplicate entry", {"5", "5", "8"}, {"5"}, false, "5"},
        {"list used up: the spare row", {"7"}, {"7"}, false, ""},
    };
    for (const Case& c : cases) {
        GateRig g;
        g.rig.entry.loadStartList(c.list);
        for (const std::string& n : c.startedByKey) {
            g.table.selectRow(g.table.findRow(ProtocolTable::kColNumber, n));
            g.race.start();
        }
        if (c.sortByNumberDescending) {
            g.table.setCanSort(true);
            g.table.setDirection(SortDirection::Descending);
            g.table.sortByColumn(ProtocolTable::kColNumber);
        }
        const int row = g.race.nextStartRow();
        ASSERT_GT(row, 0) << c.name;
        EXPECT_EQ(g.table.getCell(ProtocolTable::kColNumber, row), c.next) << c.name;
        EXPECT_TRUE(g.table.getCell(ProtocolTable::kColTick, row).empty()) << c.name;
    }
}

// A selected row nobody runs on (a finished competitor looked at) gives way to the one the gate
// starts, so his finish is not lost.
TEST(StartGate, ASelectedRowWithoutRunnerGivesWayToTheStartedOne) {
    GateRig g;
    g.rig.entry.loadStartList({"7", "3"});
    g.startBeam(100000);
    g.finishBeam(130000);
    g.table.selectRow(g.table.findRow(ProtocolTable::kColNumber, "7")); // finished
    g.startBeam(140000);
    EXPECT_EQ(g.selectedNumber(), "3");
    g.finishBeam(170000);
    EXPECT_EQ(g.timeOf("3"), "30,00");
}

// F5 moves the selection to the next row to be started; the gate's next start, whether of that
// row or of another, leaves it to the earliest starter among those running, and the finishes
// then stop them in start order.
TEST(StartGate, AfterAStartByKeyTheGateSelectsTheEarliestRunner) {
    struct Case {
        const char* what;
        std::vector<std::string> list;
        std::string keyStarts; // the row the operator selects for F5, by number; "" = spare row
        std::vector<std::string> finishOrder;
    };
    const Case cases[] = {
        // F5 on 3 moves to 12, whom the gate starts next.
        {"the gate starts the row F5 moved to", {"7", "3", "12", "5"}, "3", {"7", "3", "12"}},
        // F5 on 5 moves to the spare row; the gate starts 3, the list's next.
        {"the gate starts another row", {"7", "3", "12", "5"}, "5", {"7", "5", "3"}},
        // Without a list F5 and the gate both start the spare row.
        {"without a start list", {}, "", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GateRig g;
        if (!c.list.empty())
            g.rig.entry.loadStartList(c.list);
        g.startBeam(100000);
        g.rig.ticks.set(101000);
        g.table.selectRow(c.keyStarts.empty()
                              ? g.table.rowCount() - 1
                              : g.table.findRow(ProtocolTable::kColNumber, c.keyStarts));
        g.race.start();
        ASSERT_FALSE(g.race.enabled(RaceButton::Stop)) << "F5 moved on to a row not started";
        g.startBeam(102000);
        EXPECT_EQ(g.selectedNumber(), c.finishOrder[0]);
        std::vector<std::string> stopped;
        for (std::int32_t t = 110000; t <= 112000; t += 1000) {
            const std::string number = g.selectedNumber();
            g.finishBeam(t);
            if (!g.timeOf(number).empty())
                stopped.push_back(number);
        }
        EXPECT_EQ(stopped, c.finishOrder);
        EXPECT_EQ(g.timeOf(c.finishOrder[0]), "10,00");
    }
}

TEST(StartGate, EachLineHasItsOwnLockOutAndItsLed) {
    struct Case {
        const char* name;
        LedKind startLed;
        LedKind stopLed;
        std::vector<std::pair<ModemLine, std::int32_t>> beams; // after a gate START at 100000
        std::vector<std::string> fates;                        // of the beams' breaking edges
    };
    using M = ModemLine;
    const Case cases[] = {
        {"second start within 50 ms",
         LedKind::Green,
         LedKind::Green,
         {{M::Cts, 100030}},
         {"ignoriert: Sperrzeit 50 ms"}},
        {"start after 50 ms", LedKind::Green, LedKind::Green, {{M::Cts, 100050}}, {"START"}},
        {"finish 10 ms after a start",
         LedKind::Green,
         LedKind::Green,
         {{M::Dsr, 100010}},
         {"STOPP"}},
        {"two finishes within 50 ms",
         LedKind::Green,
         LedKind::Green,
         {{M::Cts, 100100}, {M::Dsr, 101000}, {M::Dsr, 101030}},
         {"START", "STOPP", "ignoriert: Sperrzeit 50 ms"}},
        {"start led red", LedKind::Red, LedKind::Green, {{M::Cts, 101000}}, {"ignoriert: LED rot"}},
        {"stopp led red", LedKind::Green, LedKind::Red, {{M::Dsr, 101000}}, {"ignoriert: LED rot"}},
    };
    for (const Case& c : cases) {
        GateRig g;
        g.startBeam(100000);
        if (g.barrier.ledKind(BarrierLed::Start) != c.startLed)
            g.barrier.toggleStartLed();
        if (g.barrier.ledKind(BarrierLed::Stop) != c.stopLed)
            g.barrier.toggleStopLed();
        EXPECT_EQ(g.shown.kind(BarrierLed::Start), c.startLed) << c.name;
        EXPECT_EQ(g.shown.kind(BarrierLed::Stop), c.stopLed) << c.name;
        g.edges.clear();
        for (const auto& [line, tick] : c.beams)
            g.pulse(tick, line);
        std::vector<std::string> fates;
        for (std::size_t i = 0; i < g.edges.size(); i += 2)
            fates.push_back(g.edges[i].substr(g.edges[i].find(": ") + 2));
        EXPECT_EQ(fates, c.fates) << c.name;
    }
}

TEST(StartGate, AfterEndTheGateStartsNobody) {
    GateRig g;
    g.startBeam(100000);
    g.race.endRace();
    g.edges.clear();
    g.startBeam(101000);
    EXPECT_EQ(g.edges.front(), "CTS ein: ignoriert: kein START oder STOPP möglich");
    EXPECT_EQ(g.race.nextStartRow(), 0);
}

// Polarity "Aus" on the start line: the gate starts when CTS switches off; DSR keeps its own.
TEST(StartGate, TheStartLineHasItsOwnPolarity) {
    GateRig g;
    BarrierSettings settings = g.barrier.settings();
    settings.startPolarity = 1;
    g.barrier.setSettings(settings);
    g.status = kCts; // the start beam's contact is closed while the beam is unbroken
    g.barrier.onEdge({100000, 0, ModemLine::Cts});
    g.barrier.onEdge({100020, kCts, ModemLine::Cts});
    g.barrier.onEdge({130000, kCts | kDsr, ModemLine::Dsr});
    EXPECT_EQ(g.edges,
              (std::vector<std::string>{"CTS aus: START", "CTS ein: keine Auslösung (Gegenflanke)",
                                        "DSR ein: STOPP"}));
    EXPECT_EQ(g.timeOf("1"), "30,00");
}

// With "keine" a CTS edge, should one come, gives nothing: DSR alone starts and stops.
TEST(StartGate, WithoutAStartLineOtherLinesTriggerNothing) {
    GateRig g(std::nullopt);
    g.startBeam(100000);
    EXPECT_EQ(g.edges.front(), "CTS ein: keine Auslösung (Gegenflanke)");
    g.finishBeam(100100); // START by DSR, as the LEDs say
    EXPECT_EQ(g.edges[2], "DSR ein: START");
}

// Through the port's thread: it watches DSR and the start line, and two edges of one wake-up
// come finish first.
TEST(StartGate, ThePortWatchesBothLinesAndHandsTheFinishOverFirst) {
    GateRig g;
    ASSERT_TRUE(g.comPort.connected());
    ASSERT_TRUE(g.line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    EXPECT_EQ(g.line.watchedLines, kDsr | kCts);
    // Both lines have their own command: both LEDs are shown armed.
    EXPECT_TRUE(g.shown.ledsShown);
    EXPECT_EQ(g.shown.kind(BarrierLed::Start), LedKind::Green);
    EXPECT_EQ(g.shown.kind(BarrierLed::Stop), LedKind::Green);

    std::vector<LineEdge> seen;
    QObject::connect(&g.comPort, &SerialPortWatcher::edgeSeen,
                     [&](const LineEdge& e) { seen.push_back(e); });
    std::array<int, 4> both{};
    both[static_cast<std::size_t>(ModemLine::Dsr)] = 1;
    both[static_cast<std::size_t>(ModemLine::Cts)] = 1;
    g.line.pushChanges(kDsr | kCts, both);
    ASSERT_TRUE(processUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].line, ModemLine::Dsr);
    EXPECT_EQ(seen[0].status, kDsr);
    EXPECT_EQ(seen[1].line, ModemLine::Cts);
    EXPECT_EQ(seen[1].status, kDsr | kCts);
    g.barrier.closePort();
}
