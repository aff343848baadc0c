// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

#include "reading_sink.h"

namespace movra {

// A worker's body, with the last line of defence around it: an exception
// ends the worker, said to the sink, instead of the process with the port
// and the record file held.
template <class Body>
void Guarded(IReadingSink* sink, const char* worker, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (sink) sink->OnWorkerFailed(worker, e.what());
  } catch (...) {
    if (sink) sink->OnWorkerFailed(worker, "an exception of unknown type");
  }
}

}  // namespace movra
