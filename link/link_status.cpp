// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_status.h"

namespace movra {

// Gives each link status a fixed text for the operator; these are string literals, so the caller
// must not free them.
const char* LinkStatusName(LinkStatus status) {
  switch (status) {
    case LinkStatus::Ready: return "ready";
    case LinkStatus::NotFound: return "not found";
    case LinkStatus::Busy: return "busy (held by another program)";
    case LinkStatus::StaleLock: return "locked by a stale lock file that an administrator must remove";
    case LinkStatus::PermissionDenied: return "permission denied";
    case LinkStatus::OpenFailed: return "could not be opened";
    case LinkStatus::NotATty: return "not a serial device (not a tty)";
    case LinkStatus::SettingsRefused: return "settings refused";
  }
  // Reached only by a value that is no enumerator; without a default label, compilers can warn
  // about a status that has no text.
  return "unknown";
}

}  // namespace movra
