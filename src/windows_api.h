// The one place that includes <windows.h>. Every Win32 source file includes
// this header instead, so the trimming macros are the same everywhere.
#ifndef KOVREL_WINDOWS_API_H_
#define KOVREL_WINDOWS_API_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// min/max macros would break std::min, std::max and numeric_limits.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // KOVREL_WINDOWS_API_H_
