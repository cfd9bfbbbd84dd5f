#pragma once

#include "support/FakeRaceView.h"
#include "support/FakeStartNumberBox.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartNumberEntry.h"

#include <cstdint>
#include <string>
#include <vector>

// A race over the fakes as a freshly started program has it: the protocol laid out for the
// view, race control initialised, race control and the start-number entry on one number box. The
// tick counter starts at startTick.
struct RaceRig {
    explicit RaceRig(std::int32_t startTick = 1000) : ticks(startTick) {
        QObject::connect(&table, &ProtocolTable::columnWidthsReset, [this] { ++columnResets; });
        race.initialize();
        table.setupTable();
    }

    ProtocolTable table;
    FakeTickCounter ticks;
    FakeRaceView view;
    FakeYesNoQuestion question;
    FakeStartNumberBox box;
    RaceControl race{table, ticks, view, box, question};
    StartNumberEntry entry{table, race, box};
    // How often the columns went back to their standard widths.
    int columnResets = 0;
};

// The texts of one column in the competitor rows, from row 1 on.
inline std::vector<std::string> column(const ProtocolTable& table, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < table.rowCount(); ++r)
        out.push_back(table.getCell(col, r));
    return out;
}
