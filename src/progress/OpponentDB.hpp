// The nicknames that computer opponents carry over their cars.
#pragma once

#include <string>
#include <vector>

#include "platform/component.hpp"

namespace pitchline {

/// The roster of opponent nicknames, so that every race seems to be against another player.
/// It holds no state of its own: the roster is one table for the whole game.
class OpponentDB : public pl::Component {
  public:
    /// Number of nicknames in the roster.
    static constexpr int kCount = 192;

    /// The nicknames, index 0 to kCount - 1, in the order a new player meets them. Built once
    /// on first use and never changed; every call returns the same table.
    static const std::vector<std::string>& Nicknames();

    static void Describe(pl::Fields<OpponentDB>&) {}
};

}  // namespace pitchline
