// The live view's graphs reaching back into the recording at the start: the
// looks the recorder kept over the graphs' window, laid out one per frame,
// so that the view begins with the last minutes instead of empty graphs.
#ifndef KOVREL_CTL_TOP_TOP_RECALL_H_
#define KOVREL_CTL_TOP_TOP_RECALL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "ctl/recorded_samples.h"
#include "ctl/top/top_model.h"

namespace kovrel {

/// The points of the `count` frames of `frame_seconds` before `now`
/// (seconds since 1970), oldest first, from `samples` (oldest first). A look
/// stands for the frames from its time to the next look; when that is more
/// than a few of the recording's rounds away (the recorder stopped), for one
/// round only, and the rest is a gap. A look without a counting host is a
/// gap, and so is a signal out of range; so are the frames before the first
/// look. Without any look there are no points.
std::vector<RecalledPoint> FramesOfRecording(
    const std::vector<RecordedSample>& samples, double now,
    double frame_seconds, std::size_t count);

/// Reads the recording of `suffix` over the window of `model`'s graphs
/// (TopModel::HistoryLength frames before `now`) and puts it into them.
/// Returns the line for the view's log: how far the graphs reach back, or
/// why they start empty.
std::string RecallGraphs(RecordedSamplesSource& source,
                         const std::string& suffix, double now,
                         TopModel* model);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_RECALL_H_
