// What the benchmarks measure beside the time: the system calls this process makes, counted by
// the kernel itself (a counter on the raw_syscalls:sys_enter tracepoint for this thread, read
// through perf_event_open), so that both sides of a comparison are counted by one instrument.
// Where the kernel refuses the counter (no tracefs, not privileged) the counts print as "-".
#pragma once

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace ql::bench {

class SyscallCounter {
 public:
  SyscallCounter() {
    long id = -1;
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
      std::ifstream in(path);
      if (in >> id) break;
    }
    if (id < 0) return;
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.config = static_cast<std::uint64_t>(id);
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~SyscallCounter() {
    if (fd_ >= 0) close(fd_);
  }
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  bool available() const { return fd_ >= 0; }
  // The calls made so far (the read itself included, one per reading).
  std::uint64_t Read() const {
    std::uint64_t count = 0;
    if (fd_ < 0 || read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return 0;
    return count;
  }

 private:
  int fd_ = -1;
};

inline SyscallCounter& ProcessSyscalls() {
  static SyscallCounter counter;
  return counter;
}

// The time and the system calls of one timed piece of work.
struct Measured {
  double seconds = 0;
  std::uint64_t calls = 0;
};

template <typename Body>
Measured Measure(Body&& body) {
  const std::uint64_t before = ProcessSyscalls().Read();
  const auto start = std::chrono::steady_clock::now();
  body();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  Measured m;
  m.seconds = took.count();
  // The second reading counts itself.
  m.calls = ProcessSyscalls().Read() - before - (ProcessSyscalls().available() ? 1 : 0);
  return m;
}

// A ratio with three significant digits.
inline std::string Ratio(double a, double b) {
  if (b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%#.3g", a / b);
  return text;
}

// System calls per operation, one decimal; "-" without a counter.
inline std::string CallsPer(std::uint64_t calls, double operations) {
  if (!ProcessSyscalls().available() || operations <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(calls) / operations);
  return text;
}

}  // namespace ql::bench
