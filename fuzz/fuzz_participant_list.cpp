// The participant list: the parser on any bytes, the file reader on the same bytes, and a list
// that was read loaded into the protocol and kept in the recovery file.
#include "FuzzSupport.h"
#include "base/FileEncoding.h"
#include "base/RaceTimerError.h"
#include "recovery/RecoveryFile.h"
#include "support/RaceRig.h"
#include "timing/ParticipantFile.h"
#include "timing/ProtocolTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::optional<ParticipantList> list;
    std::string error;
    try {
        list = parseParticipantList(bytes);
    } catch (const RaceTimerError& e) {
        error = e.what();
        FUZZ_CHECK(!error.empty());
    }

    const QString fileName = fuzzDir().filePath(QStringLiteral("liste.csv"));
    writeFuzzFile(fileName, bytes);
    try {
        const ParticipantList read = readParticipantFile(fileName);
        FUZZ_CHECK(list && read == *list);
    } catch (const RaceTimerError& e) {
        // The same fault, with the file's name in front.
        FUZZ_CHECK(!list);
        const std::string named = "Teilnehmerliste \"" + fileName.toStdString() + "\"";
        FUZZ_CHECK(e.what() == named + (error.rfind("Zeile ", 0) == 0 ? ", " : ": ") + error);
    }
    if (!list)
        return 0;

    FUZZ_CHECK(!list->empty());
    std::unordered_set<std::string> numbers;
    for (const Participant& p : list->riders()) {
        FUZZ_CHECK(!p.number.empty());
        FUZZ_CHECK(fittedToFileEncoding(p.number) == p.number);
        FUZZ_CHECK(numbers.insert(p.number).second);
        for (const std::string* text : {&p.number, &p.name, &p.club, &p.category, &p.plannedStart})
            FUZZ_CHECK(text->find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }

    RaceRig rig;
    rig.entry.loadParticipants(*list);
    FUZZ_CHECK(static_cast<std::size_t>(rig.table.rowCount()) == list->size() + 1);
    for (std::size_t i = 0; i < list->size(); ++i)
        FUZZ_CHECK(rig.table.getCell(ProtocolTable::kColNumber, static_cast<int>(i) + 1) ==
                   list->riders()[i].number);
    FUZZ_CHECK(rig.race.participants() == *list);

    // The riders come back from the recovery file as they were read.
    RecoveryState state;
    state.participants.list = std::make_shared<const ParticipantList>(*list);
    const std::optional<RecoveryState> back =
        parseRecoveryFile(recoveryFileBytes(takeRecoverySnapshot(rig.table, {}, state)));
    FUZZ_CHECK(back && back->participants.riders().riders() == list->riders());
    return 0;
}
