#pragma once

#include "support/RaceRig.h"
#include "timing/Participants.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <string>
#include <vector>

// The three-competitor race of the file examples, run through race control: 7 starts first and
// finishes in 62370 ms, 12 starts 30 s later and finishes in 58910 ms, 3 starts 60 s after the
// first start at tick 1060000 and is still running; the spare row follows.
struct ExampleRace : RaceRig {
    ExampleRace() : RaceRig(1000000) {
        start("7");
        ticks.advance(30000);
        start("12");
        ticks.advance(30000);
        start("3");
        table.selectRow(1);
        ticks.advance(2370);
        race.stop(); // 7
        ticks.advance(26540);
        race.stop(); // 12, the earliest starter still running
    }

    void start(const std::string& number) {
        box.type(number);
        race.start();
    }
};

// A table with the header row and the given data rows, each padded to five cells.
inline void fillTable(ProtocolTable& table, const std::vector<std::vector<std::string>>& rows) {
    table.setupTable();
    table.setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table.setCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
}

inline std::vector<ProtocolTable::Row> allRows(const ProtocolTable& table) {
    std::vector<ProtocolTable::Row> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back(table.rowTexts(r));
    return rows;
}

// The riders of the example race as a participant list names them: 7 alone in "Damen" (second
// over all, first in her category), 12 in "Herren", 3 without a category; a rider who did not
// start. Markup, a comma, a semicolon and letters outside Windows-1252 in the texts.
inline ParticipantList exampleRiders() {
    return ParticipantList({
        {"7", "Anna Bäcker", "RV <Süd>", "Damen", ""},
        {"12", "Łukasz Żółć", "Berg, Tal e.V.", "Herren", ""},
        {"3", "Jörg Müller", "Berg; Tal", "", ""},
        {"99", "Nie Gestartet", "", "Herren", ""},
    });
}
