// Spanned sets: one self-extractor spread over several disks.
#pragma once

#include <cstdint>
#include <string>

struct BuildOptions;

// "1440k", "1.44M" (M is 1000k, so 1.44M = 1440k), "100M" or plain bytes.
bool ParseSpanSize(const std::string& text, uint64_t& bytes);
bool BuildSpannedSet(const BuildOptions& options);
