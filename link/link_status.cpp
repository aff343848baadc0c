// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_status.h"

namespace movra {

// Gives each link status a short English text for messages to the operator; the texts are string
// literals, so the pointer stays valid and the caller frees nothing.
const char* LinkStatusName(LinkStatus status) {
  switch (status) {
    case LinkStatus::Ready: return "ready";
    case LinkStatus::NotFound: return "not found";
    case LinkStatus::Busy: return "busy (held by another program)";
    case LinkStatus::StaleLock: return "locked by a stale lock file that an administrator must remove";
    case LinkStatus::ExclusiveLeftOver:
      return "busy: its exclusive flag outlived the process that set it, which its lock file names and which has "
             "ended; end the program at the port's other end (a pseudo-terminal's) or unplug the adapter, then "
             "try again";
    case LinkStatus::PermissionDenied: return "permission denied";
    case LinkStatus::OpenFailed: return "could not be opened";
    case LinkStatus::NotATty: return "not a serial device (not a tty)";
    case LinkStatus::SettingsRefused: return "settings refused";
  }
  // Reached only by a value that is no enumerator; without a default case, compilers can warn when
  // a new status is left out.
  return "unknown";
}

}  // namespace movra
