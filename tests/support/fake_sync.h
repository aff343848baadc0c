// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "record_file.h"

namespace movra::test {

// A record's sync calls, kept instead of made: what was synced, when, and
// how large the file was then. It can fail a call (EIO) and hold the data
// syncs, or the new file's and its entry's, until released, as a slow disk
// does. It must outlive the files
// that use it.
class FakeSync {
 public:
  struct Call {
    RecordSync::Step step;
    std::chrono::steady_clock::time_point at;
    long long size = -1;        // the file's (or directory's) size then
    bool directory = false;     // fd was a directory
    unsigned long long inode = 0;
  };

  // failStep: that step fails from its failFrom-th call on (1: the first).
  std::optional<RecordSync::Step> failStep;
  int failFrom = 1;
  bool holdData = false;      // data syncs wait for Release()
  bool holdCreation = false;  // the new file's and its entry's syncs wait for Release()

  RecordSync Sync(std::chrono::milliseconds within) {
    RecordSync s;
    s.within = within;
    s.call = [this](RecordSync::Step step, int fd) { return made(step, fd); };
    return s;
  }

  std::vector<Call> calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  std::vector<Call> calls(RecordSync::Step step) {
    std::vector<Call> out;
    for (const Call& c : calls())
      if (c.step == step) out.push_back(c);
    return out;
  }
  bool holding() {
    std::lock_guard lock(m_mutex);
    return m_holding;
  }
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      holdData = holdCreation = false;
    }
    m_changed.notify_all();
  }

 private:
  int made(RecordSync::Step step, int fd) {
    struct stat s {};
    ::fstat(fd, &s);
    std::unique_lock lock(m_mutex);
    m_calls.push_back({step, std::chrono::steady_clock::now(), static_cast<long long>(s.st_size), S_ISDIR(s.st_mode),
                       static_cast<unsigned long long>(s.st_ino)});
    int nth = 0;
    for (const Call& c : m_calls) nth += c.step == step;
    const bool data = step == RecordSync::Step::Data;
    if (data ? holdData : holdCreation) {
      m_holding = true;
      // Released by the test, or after 10 s so that a test that fails
      // still ends.
      m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !(data ? holdData : holdCreation); });
      m_holding = false;
    }
    return failStep == step && nth >= failFrom ? EIO : 0;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Call> m_calls;
  bool m_holding = false;
};

}  // namespace movra::test
