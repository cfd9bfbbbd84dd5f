#pragma once

#include "support/FakeRaceView.h"
#include "support/FakeStartNumberBox.h"
#include "support/FakeTickCounter.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"
#include "timing/StartNumberEntry.h"

// Race control and the start-number entry over fakes, as a freshly started program has them.
struct StartEntryRig {
    StartEntryRig() { race.initialize(); }

    ProtocolTable table;
    FakeTickCounter ticks{1000};
    FakeRaceView view;
    FakeYesNoQuestion question;
    RaceControl race{table, ticks, view, question};
    FakeStartNumberBox box{view};
    StartNumberEntry entry{table, race, box};
};
