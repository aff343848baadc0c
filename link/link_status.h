// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace movra {

// Why a link is, or is not, ready. The window only looks at m_ready; the
// command-line front end tells the operator the reason.
enum class LinkStatus {
  Ready,
  NotFound,          // no device of that name
  Busy,              // held by another program or another link
  StaleLock,         // a stale lock file that we may not remove (Linux)
  // Busy by an exclusive flag that outlived its process: the lock file
  // names one that has ended (Linux; a pseudo-terminal keeps the flag while
  // its other end stays open, a USB adapter loses it when unplugged).
  ExclusiveLeftOver,
  PermissionDenied,  // not allowed to open it
  OpenFailed,        // any other reason the open failed
  NotATty,           // opened, but not a terminal device
  SettingsRefused,   // baud, parity or stop bits not accepted
};

const char* LinkStatusName(LinkStatus status);

}  // namespace movra
