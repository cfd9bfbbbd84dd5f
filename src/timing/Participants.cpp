/*
 * Builds a number index and the list of distinct categories once from the riders, so that find
 * needs no scan.
 */
#include "timing/Participants.h"

#include <algorithm>

ParticipantList::ParticipantList(std::vector<Participant> riders) : riders_(std::move(riders)) {
    byNumber_.reserve(riders_.size());
    for (std::size_t i = 0; i < riders_.size(); ++i) {
        const Participant& rider = riders_[i];
        // Positions are stored, not pointers, so a copied list finds its own riders.
        byNumber_.emplace(rider.number, i);
        if (!rider.category.empty() &&
            std::find(categories_.begin(), categories_.end(), rider.category) == categories_.end())
            categories_.push_back(rider.category);
    }
}

const Participant* ParticipantList::find(std::string_view number) const {
    // The pointer returned is into riders_ and must not outlive the list.
    const auto it = byNumber_.find(std::string(number));
    return it == byNumber_.end() ? nullptr : &riders_[it->second];
}
