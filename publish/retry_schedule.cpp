// SPDX-License-Identifier: GPL-3.0-or-later
#include "retry_schedule.h"

#include <algorithm>

namespace movra::publish {

std::chrono::milliseconds RetrySchedule::After(AttemptEnd end, std::chrono::milliseconds took) {
  switch (end) {
    case AttemptEnd::Lost:
      return m_settings.afterLost;
    case AttemptEnd::Unreachable:
      // From the start of the last attempt: one that waited for its SYN's
      // answer until connectWithin goes on at once.
      return std::max(std::chrono::milliseconds(0), m_settings.unreachableEvery - took);
    case AttemptEnd::Refused:
      m_refusedWait = m_refusedWait.count() == 0 ? m_settings.refusedFirst
                                                 : std::min(m_refusedWait * 2, m_settings.refusedMax);
      return m_refusedWait;
  }
  return m_settings.unreachableEvery;
}

}  // namespace movra::publish
