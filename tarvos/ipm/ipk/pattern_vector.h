// Dense work vector with an optional list of the positions that may be
// nonzero (pattern_size < 0: unknown, treat as dense).
#pragma once

#include <cstdint>
#include <vector>

namespace ipk {

class PatternVector {
 public:
  explicit PatternVector(int32_t n) : values_(n, 0.0), pattern_(n, 0), pattern_size_(0) {}
  int32_t dimension() const { return static_cast<int32_t>(values_.size()); }
  double& operator[](int32_t i) { return values_[i]; }
  double operator[](int32_t i) const { return values_[i]; }
  double* values() { return values_.data(); }
  const double* values() const { return values_.data(); }
  int32_t* pattern() { return pattern_.data(); }
  const int32_t* pattern() const { return pattern_.data(); }
  int32_t pattern_size() const { return pattern_size_; }
  void setPatternSize(int32_t k) { pattern_size_ = k; }
  void invalidatePattern() { pattern_size_ = -1; }
  bool isSparse() const {
    return pattern_size_ >= 0 &&
           static_cast<double>(pattern_size_) <= 0.1 * static_cast<double>(dimension());
  }
  void clear() {
    if (isSparse())
      for (int32_t k = 0; k < pattern_size_; ++k) values_[pattern_[k]] = 0.0;
    else
      std::fill(values_.begin(), values_.end(), 0.0);
    pattern_size_ = 0;
  }
  template <typename F>
  void forEachEntry(F&& f) const {
    if (isSparse())
      for (int32_t k = 0; k < pattern_size_; ++k) f(pattern_[k], values_[pattern_[k]]);
    else
      for (int32_t i = 0; i < dimension(); ++i) f(i, values_[i]);
  }
  // adds sum x[i] * v[i] over the visited entries to acc
  void dotAdd(const double* x, double& acc) const {
    forEachEntry([x, &acc](int32_t i, double v) { acc += x[i] * v; });
  }

 private:
  std::vector<double> values_;   // n entries
  std::vector<int32_t> pattern_; // n slots, first pattern_size_ valid
  int32_t pattern_size_;         // < 0: pattern unknown
};

}  // namespace ipk
