// What serve reads at each scrape: every instance asked for, or every one
// that the system lists now, each followed across scrapes.
#ifndef KOVREL_CTL_SERVE_SCRAPER_H_
#define KOVREL_CTL_SERVE_SCRAPER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ctl/instance_follower.h"
#include "ctl/stat_record.h"
#include "ctl/system.h"

namespace kovrel {

class Scraper {
 public:
  /// `suffixes` as given to -i; none means every instance listed.
  Scraper(CtlSystem& system, const std::vector<std::string>& suffixes);

  /// One reading per instance, ordered by suffix. Instances named on the
  /// command line are there even when absent; listed ones only while listed,
  /// and those known stay while the system will not list them. False, with
  /// `error` saying why, when it will not and none is known: an empty
  /// answer would pass for "no instance".
  bool ReadAll(std::vector<StatRecord>* records, std::string* error);

  /// Readings that failed since the start: a listing the system refused,
  /// a block that went away while read. An absent instance is no error.
  unsigned long long errors() const { return errors_; }

 private:
  bool FollowListed(std::string* error);

  CtlSystem& system_;
  bool listed_;
  unsigned long long errors_ = 0;
  std::map<std::string, std::unique_ptr<InstanceFollower>> followers_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_SCRAPER_H_
