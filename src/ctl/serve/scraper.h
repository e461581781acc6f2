// What serve reads at each scrape: every instance asked for, or every one
// that the system lists now, each followed across scrapes.
#ifndef KOVREL_CTL_SERVE_SCRAPER_H_
#define KOVREL_CTL_SERVE_SCRAPER_H_

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ctl/instance_follower.h"
#include "ctl/serve/background_census.h"
#include "ctl/stat_record.h"
#include "ctl/system.h"

namespace kovrel {

class Scraper {
 public:
  /// Instances listed once and vanished since are remembered, up 0, until
  /// this many are: then the one gone longest is forgotten first.
  static constexpr std::size_t RememberedLimit = 256;

  /// How often, while scraped, every process is looked at for the hosts'
  /// mappers.
  static constexpr std::chrono::seconds CensusInterval{10};

  /// `suffixes` as InstanceSuffix gives them; none means every instance
  /// listed.
  Scraper(CtlSystem& system, const std::vector<std::string>& suffixes,
          std::chrono::steady_clock::duration census_interval = CensusInterval);

  /// One reading per instance, ordered by suffix. Instances named on the
  /// command line are there even when never seen; listed ones from the
  /// scrape that first lists them on, and those known stay while the system
  /// will not list them. The mappers of all come from the last look at the
  /// processes, made in the background, with its age. False, with `error`
  /// saying why, when the system will not list them and none is known: an
  /// empty answer would pass for "no instance".
  bool ReadAll(std::vector<StatRecord>* records, std::string* error);

  /// Readings that failed since the start: a listing the system refused,
  /// a block that went away while read. An absent instance is no error.
  unsigned long long errors() const { return errors_; }

 private:
  struct Followed {
    std::unique_ptr<InstanceFollower> Follower;
    unsigned long long LastListed = 0;  // the scrape that last listed it
  };

  bool FollowListed(std::string* error);
  void Follow(const std::string& suffix);
  void ForgetOldest();

  CtlSystem& system_;
  bool listed_;
  unsigned long long errors_ = 0;
  unsigned long long scrape_ = 0;
  std::map<std::string, Followed> followers_;
  BackgroundCensus census_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_SCRAPER_H_
