// Solver control: the parameters, the interrupt test (task cancellation,
// time limit, user callback), the clocks and the routing of all solver
// text, with the fan-out stream and the formatting helpers of the reports.
#pragma once

#include <cstdint>
#include <fstream>
#include <ios>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "tarvos/ipm/ipk/ipk_records.h"

namespace ipk {

// Raised by the interrupt test when the engine has cancelled the running
// task; no base class, caught nowhere in the solver.
struct TaskInterrupt {};

class Timer {
 public:
  Timer() { Reset(); }
  void Reset();
  double Elapsed() const;

 private:
  int64_t start_;  // nanoseconds of the steady clock
};

// Output stream passing every character to each of its sinks.
class Multistream : public std::ostream {
 public:
  Multistream() : std::ostream(nullptr) { rdbuf(&buf_); }
  void add(std::ostream& os) { buf_.add(os.rdbuf()); }
  void clear() { buf_.clear(); }

 private:
  struct multibuffer : public std::streambuf {
    std::vector<std::streambuf*> sinks;
    void add(std::streambuf* b) { sinks.push_back(b); }
    void clear() { sinks.clear(); }
    int overflow(int c) override {
      for (std::streambuf* b : sinks) b->sputc(static_cast<char>(c));
      return c;
    }
  } buf_;
};

// What the engine lends the control: cancellation of the running task, the
// user's IPM interrupt callback and the engine's user log. The engine
// entries supply an implementation; without one only the time limit stops.
class EngineHooks {
 public:
  virtual ~EngineHooks() = default;
  // true when the calling thread's current task is cancelled; the caller
  // then raises the engine's task interrupt (an implementation may throw it
  // itself)
  virtual bool TaskCancelled() { return false; }
  // true when a user callback with the IPM interrupt type is active
  virtual bool IpmInterruptActive() { return false; }
  // clears the callback data, sets the iteration and asks "IPM interrupt"
  virtual bool IpmInterrupt(int32_t /*iteration*/) { return false; }
  // true when the engine's owner asked the run to stop (Ctrl-C, a manager stop)
  virtual bool StopRequested() { return false; }
  // one message to the engine's user log at info level
  virtual void UserLog(const std::string& /*text*/) {}
};

class Control {
 public:
  Control();
  const Parameters& parameters() const { return parameters_; }
  void parameters(const Parameters& p) {
    parameters_ = p;
    MakeStream();
  }
  EngineHooks* callback = nullptr;  // may be null

  int32_t CheckInterrupt(int32_t iteration) const;
  void LogText(std::string text) const;
  void LogStream(std::stringstream& ss) const;
  void LogAtInterval(std::stringstream& ss) const;
  void ResetPrintInterval() const { interval_timer_.Reset(); }
  void MakeStream();
  std::ostream& Debug(int32_t level) const;
  double Elapsed() const { return timer_.Elapsed(); }
  void ResetTimer() { timer_.Reset(); }
  void OpenLogFile();
  void CloseLogFile();

 private:
  Parameters parameters_;
  std::ofstream logfile_;
  Timer timer_;
  mutable Timer interval_timer_;
  mutable Multistream output_;
  mutable Multistream dummy_;
};

std::string FormatInt(int64_t value, int width);
std::string FormatText(const std::string& text, int width);
std::string FormatDouble(double x, int width, int precision, std::ios_base::fmtflags format);
std::string FormatLabel(const std::string& text);
inline std::string sci2(double x) { return FormatDouble(x, 0, 2, std::ios_base::scientific); }
inline std::string sci8(double x) { return FormatDouble(x, 0, 8, std::ios_base::scientific); }
inline std::string fix2(double x) { return FormatDouble(x, 0, 2, std::ios_base::fixed); }

}  // namespace ipk
