#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One rider of a participant list, as the club's spreadsheet names him. Texts are UTF-8; the
// number is the text the protocol's "Nr." holds for him.
struct Participant {
    std::string number;
    std::string name;
    std::string club;
    std::string category;
    // The list's "Startzeit" as it stands there (a time of day); empty when the list has none.
    std::string plannedStart;

    bool operator==(const Participant&) const = default;
};

// The riders of a loaded participant list, in the file's order, each number once. A plain value:
// race control owns it beside the protocol (RESET drops it, END keeps it); the window, the
// recovery file, the reports and the live pages read it. Numbers that are not in it (a rider
// added by hand, a protocol loaded later) simply have no name.
class ParticipantList {
public:
    ParticipantList() = default;
    // The numbers must differ; the reader refuses a list where they do not.
    explicit ParticipantList(std::vector<Participant> riders);

    bool empty() const { return riders_.empty(); }
    std::size_t size() const { return riders_.size(); }
    const std::vector<Participant>& riders() const { return riders_; }
    // The rider with this start number; nullptr when the list has none.
    const Participant* find(std::string_view number) const;
    // The categories in the order they first appear; a rider without one counts in none.
    const std::vector<std::string>& categories() const { return categories_; }

    bool operator==(const ParticipantList& other) const { return riders_ == other.riders_; }

private:
    std::vector<Participant> riders_;
    std::vector<std::string> categories_;
    std::unordered_map<std::string, std::size_t> byNumber_;
};
