// What the benchmarks measure beside the time: the system calls of an operation, counted by the
// kernel itself (a counter on the raw_syscalls:sys_enter tracepoint for this thread, read
// through perf_event_open), so that both sides of a comparison are counted by one instrument.
// The counter slows every call it sees, so it is on only for a sample of the operations (about
// a thousand, spread over the run) and the time is that of the whole run. Where the kernel
// refuses the counter (no tracefs, not privileged) the counts print as "-".
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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
    attr.disabled = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~SyscallCounter() {
    if (fd_ >= 0) close(fd_);
  }
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  bool available() const { return fd_ >= 0; }
  // The calls of `body`.
  template <typename Body>
  std::uint64_t Count(Body&& body) {
    if (fd_ < 0) {
      body();
      return 0;
    }
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);  // counting starts after this call's entry
    body();
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);  // ... and this one's entry is counted
    std::uint64_t count = 0;
    if (read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count) || count == 0) return 0;
    return count - 1;
  }

 private:
  int fd_ = -1;
};

inline SyscallCounter& ProcessSyscalls() {
  static SyscallCounter counter;
  return counter;
}

// One timed run of operations: its time, how many operations ran, and the system calls of the
// sampled ones.
struct Measured {
  double seconds = 0;
  std::size_t operations = 0;
  std::size_t sampled = 0;
  std::uint64_t calls = 0;
};

// Runs op(0), op(1), ... while i < limit and op answers true (the operation that answers false
// counts as one), timing the whole run; about `samples` of the operations, evenly spread, run
// with the counter on.
template <typename Op>
Measured MeasureOps(std::size_t limit, Op&& op, std::size_t samples = 1000) {
  const std::size_t stride = std::max<std::size_t>(1, limit / std::max<std::size_t>(1, samples));
  Measured m;
  const auto start = std::chrono::steady_clock::now();
  bool going = true;
  for (std::size_t i = 0; i < limit && going; ++i) {
    if (i % stride == 0) {
      m.calls += ProcessSyscalls().Count([&] { going = op(i); });
      ++m.sampled;
    } else {
      going = op(i);
    }
    ++m.operations;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  m.seconds = took.count();
  return m;
}

// A ratio with three significant digits.
inline std::string Ratio(double a, double b) {
  if (b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%#.3g", a / b);
  return text;
}

// System calls per sampled operation, one decimal; "-" without a counter.
inline std::string CallsPer(const Measured& m) {
  if (!ProcessSyscalls().available() || m.sampled == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(m.calls) / static_cast<double>(m.sampled));
  return text;
}

}  // namespace ql::bench
