#pragma once

// Leaves a benchmark's figures for bench/ratios.py as RESULTS_DIR/<program>.json:
// {"<kind>": {"<name>": value, ...}}, kind "rates" (per second, higher is
// better) or "times_ms" (lower is better). Nothing when RESULTS_DIR is unset.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace benchresults {

inline void Leave(const std::string& program, const std::string& kind,
                  const std::vector<std::pair<std::string, double>>& figures) {
  const char* dir = std::getenv("RESULTS_DIR");
  if (!dir || !*dir) return;
  const std::string path = std::string(dir) + "/" + program + ".json";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(f, "{\"%s\": {", kind.c_str());
  for (std::size_t i = 0; i < figures.size(); ++i) {
    std::fprintf(f, "%s\"%s\": %.6g", i ? ", " : "", figures[i].first.c_str(), figures[i].second);
  }
  std::fprintf(f, "}}\n");
  std::fclose(f);
}

}  // namespace benchresults
