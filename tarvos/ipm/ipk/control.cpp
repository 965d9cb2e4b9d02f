/*
 * Measures time, tests for interrupts and routes solver text. Log text goes either to the engine's
 * user log or to the fan-out stream, chosen by engine_log, while Debug output bypasses the user
 * log. The stream holds bare sinks, so MakeStream has to rebuild them whenever print_output or the
 * log file changes, as the open and close methods do.
 */
#include "tarvos/ipm/ipk/control.h"

#include <chrono>
#include <iomanip>
#include <iostream>

namespace ipk {

void Timer::Reset() {
  start_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count();
}

double Timer::Elapsed() const {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  return static_cast<double>(now - start_) / 1e9;
}

// With failbit set, << on the dummy stream writes nothing, so suppressed debug numbers are not
// even formatted.
Control::Control() { dummy_.setstate(std::ios_base::failbit); }

// Cancellation comes first and throws instead of returning; a negative time limit means none. A
// nonzero return asks the caller to stop.
int32_t Control::CheckInterrupt(int32_t iteration) const {
  if (callback && callback->TaskCancelled()) throw TaskInterrupt();
  if (parameters_.time_limit >= 0 && Elapsed() > parameters_.time_limit)
    return IPK_ERROR_time_limit;
  if (!callback) return 0;
  if (callback->StopRequested()) return IPK_ERROR_user_interrupt;
  if (!callback->IpmInterruptActive()) return 0;
  return callback->IpmInterrupt(iteration) ? IPK_ERROR_user_interrupt : 0;
}

void Control::LogText(std::string text) const {
  if (parameters_.engine_log) {
    if (callback) callback->UserLog(text);
  } else {
    output_ << text;
  }
}

void Control::LogStream(std::stringstream& ss) const {
  LogText(ss.str());
  ss.str(std::string());
}

// Text that arrives before the interval has passed is dropped, not kept for later; an interval of
// 0 logs each call and a negative one none.
void Control::LogAtInterval(std::stringstream& ss) const {
  const double iv = parameters_.log_interval;
  if (iv >= 0 && interval_timer_.Elapsed() >= iv) {
    interval_timer_.Reset();
    LogText(ss.str());
  }
  ss.str(std::string());
}

void Control::MakeStream() {
  output_.clear();
  if (parameters_.print_output) {
    std::cout.flush();
    output_.add(std::cout);
  }
  if (logfile_.is_open()) {
    logfile_.flush();
    output_.add(logfile_);
  }
}

void Control::OpenLogFile() {
  if (logfile_.is_open()) logfile_.close();
  const char* name = parameters_.log_file_name;
  if (name && *name) logfile_.open(name, std::ios_base::out | std::ios_base::app);
  MakeStream();
}

void Control::CloseLogFile() {
  if (logfile_.is_open()) logfile_.close();
  MakeStream();
}

std::ostream& Control::Debug(int32_t level) const {
  if (parameters_.ipk_debug_level >= level) return output_;
  return dummy_;
}

std::string FormatInt(int64_t value, int width) {
  std::ostringstream s;
  s << std::setw(width) << value;
  return s.str();
}

std::string FormatText(const std::string& text, int width) {
  std::ostringstream s;
  s << std::setw(width) << text;
  return s.str();
}

std::string FormatDouble(double x, int width, int precision, std::ios_base::fmtflags format) {
  std::ostringstream s;
  // Keeps a point as the decimal separator under other global locales.
  s.imbue(std::locale::classic());
  s.setf(format, std::ios_base::floatfield);
  s << std::setprecision(precision) << std::setw(width) << x;
  return s.str();
}

// Pads to 56 columns, 4 blanks plus 52, so that the values line up; a longer label is not cut.
std::string FormatLabel(const std::string& text) {
  std::ostringstream s;
  s << "    " << std::left << std::setw(52) << text;
  return s.str();
}

}  // namespace ipk
