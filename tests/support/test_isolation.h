// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace movra::test {

// Keeps each test to itself. Call it from main, after InitGoogleTest.
// - A UUCP lock directory of its own: MOVRA_LOCK_DIR, set once for this
//   process and the programs it starts, names a folder made before each
//   test and removed after it with whatever is left inside (the lock of a
//   movra-cli the test killed). No test meets another's locks, and none
//   sees /run/lock.
// - The user's data folder (XDG_DATA_HOME: the outbox's journals) likewise,
//   made by whoever needs it and removed after each test.
// - A test that leaves in the temporary folder a file or folder named with
//   this process's ID (as the tests name theirs) fails.
void IsolateEachTest();

}  // namespace movra::test
