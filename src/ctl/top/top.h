// `kovrelctl top`: the live view's loop. Each frame it follows the block,
// feeds the model and sends the screen's changes; between frames it sleeps
// until a key, a resize or the next frame.
#ifndef KOVREL_CTL_TOP_TOP_H_
#define KOVREL_CTL_TOP_TOP_H_

#include "ctl/recorded_samples.h"
#include "ctl/recorded_totals.h"
#include "ctl/system.h"
#include "ctl/top/top_options.h"

namespace kovrel {

/// Runs the view until q, Ctrl+C, a signal to end or a closed terminal, and
/// gives the terminal back on each. Exit codes: 0 for q, 130 for Ctrl+C,
/// 128 + the signal's number, 2 when standard output is not a terminal, 1
/// for a terminal that failed. With `recording`, a row shows the billing
/// cycle's usage as it records it, read every 10 s; with `samples`, the
/// graphs start with what the recording holds of their window.
int RunTop(const TopOptions& options, CtlSystem& system,
           RecordedTotalsSource* recording = nullptr,
           RecordedSamplesSource* samples = nullptr);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_H_
