// The analytics kit: the two reports a race sends.
#pragma once

#include <map>
#include <string>

namespace pl {

class Analytics {
  public:
    virtual ~Analytics() = default;
    virtual void RaceStarted(const std::string& levelLabel) = 0;
    virtual void RaceFinished(bool completed, double score, const std::string& levelLabel,
                              const std::map<std::string, std::string>& properties) = 0;
};

}  // namespace pl
