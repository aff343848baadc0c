// SPDX-License-Identifier: GPL-3.0-or-later
// A pulled adapter under wine: movra-sim takes its pty away 3 s after it
// starts (with_com_port --sim-args "--pull-every 3 ...").
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "diagnostics.h"
#include "sensor_transactions.h"
#include "serial_link.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

TEST(PulledPort, IsAPortFailureWithOneDiagnostic) {
  const char* port = std::getenv("MOVRA_COM");
  ASSERT_NE(port, nullptr) << "run through with_com_port";
  std::string diagnostics;
  SetDiagnosticHandler([&](std::string_view t) { diagnostics += t; });

  SerialLink link(port, 38400, 0, 2, 0ms);
  ASSERT_TRUE(link.Ready());
  ASSERT_EQ(ReadDisplacement(link, 1, 0.001, 1.0, 0.0).outcome, ReadOutcome::Reading);
  ReadResult r;
  const auto until = Clock::now() + 10s;
  while (Clock::now() < until) {
    r = ReadDisplacement(link, 1, 0.001, 1.0, 0.0);
    if (r.outcome != ReadOutcome::Reading) break;
  }
  // Wine fails the write (ERROR_NOT_READY); a pull during the wait fails
  // ClearCommError instead.
  EXPECT_TRUE(r.outcome == ReadOutcome::WriteFailed || r.outcome == ReadOutcome::PortFailed)
      << "outcome " << static_cast<int>(r.outcome);
  EXPECT_EQ(r.value, kTimeoutMarker);
  // One failure, one diagnostic.
  EXPECT_EQ(diagnostics.rfind("last Error: ", 0), 0u) << diagnostics;
  EXPECT_EQ(diagnostics.find("last Error: ", 1), std::string::npos) << diagnostics;
  EXPECT_EQ(diagnostics.back(), '\n');
  SetDiagnosticHandler({});
}

}  // namespace
}  // namespace movra
