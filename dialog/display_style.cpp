// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_style.h"

#include <algorithm>
#include <cmath>

namespace movra::dialog {

std::optional<Rgb> JudgementColour(DisplayJudgement judgement) {
  switch (judgement) {
    case DisplayJudgement::Within: return kWithinColour;
    case DisplayJudgement::Outside: return kOutsideColour;
    case DisplayJudgement::Stale: return kStaleColour;
    case DisplayJudgement::None: break;
  }
  return std::nullopt;
}

int FittingFontSize(int size, double room, const std::function<double(int size)>& widthAt) {
  if (size <= 1) return 1;
  double width = widthAt(size);
  if (width <= room) return size;
  // A width is close to proportional to the size: the estimate is near,
  // and hinting moves it by a pixel or so either way. Then halves between
  // the largest size known to fit and the smallest known not to.
  int tooWide = size, fitting = size;
  while (width > room) {
    tooWide = fitting;
    if (fitting == 1) return 1;
    fitting = std::clamp(static_cast<int>(std::floor(fitting * room / width)), 1, fitting - 1);
    width = widthAt(fitting);
  }
  while (tooWide - fitting > 1) {
    const int middle = fitting + (tooWide - fitting) / 2;
    (widthAt(middle) <= room ? fitting : tooWide) = middle;
  }
  return fitting;
}

std::vector<std::size_t> LineBreaks(std::span<const double> advances, double room) {
  std::vector<std::size_t> breaks;
  double width = 0;
  for (std::size_t i = 0; i < advances.size(); ++i) {
    if (i > 0 && width + advances[i] > room) {
      breaks.push_back(i);
      width = 0;
    }
    width += advances[i];
  }
  return breaks;
}

}  // namespace movra::dialog
