// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace movra::bench {

// A thread that stands in for the poller of the window floors: it calls
// post 20 times a second, on a fixed beat, until stop, counting the calls.
class Poster {
 public:
  template <class Post>
  explicit Poster(Post post)
      : m_thread([this, post] {
          auto next = std::chrono::steady_clock::now();
          while (!m_stop) {
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
            ++m_posts;
            post();
          }
        }) {}
  ~Poster() { Stop(); }
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;

  // Ends the thread; the posts made.
  long Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_posts;
  }
  long posts() const { return m_posts; }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_posts{0};
  std::thread m_thread;
};

}  // namespace movra::bench
