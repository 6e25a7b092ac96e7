// The one place that brings in the Win32 API.
//
// The Windows build sees the real <windows.h>; the host build (unit tests,
// sanitizers, fuzzers, benchmarks) sees our own small POSIX implementation of
// exactly the calls the non-UI code makes, under the same names.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/host/win32_host.h"
#endif

#include <stddef.h>
#include <stdint.h>
