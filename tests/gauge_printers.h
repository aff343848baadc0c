// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>

#include "tolerance.h"

namespace movra::gauge {

// For gtest's messages: "above", not the enum's bytes.
inline void PrintTo(Judgement judgement, std::ostream* out) { *out << JudgementName(judgement); }

}  // namespace movra::gauge
