// Order statistics of a set of per-run figures.
#pragma once

#include <vector>

struct Summary {
    double min = 0, median = 0, mean = 0, p90 = 0, max = 0;
};

// The value below which a fraction p (0 to 1) of the sorted samples lie,
// interpolated linearly between the two nearest ranks.
double Percentile(const std::vector<double>& sorted, double p);

// Summary of samples, which must not be empty.
Summary Summarize(std::vector<double> samples);

// Each sample multiplied by factor.
std::vector<double> Scaled(const std::vector<double>& samples, double factor);
