// Screen model operations: filling and one-row shifts of a band of rows.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ScreenModel.h"

namespace brugnafo {

void ScreenModel::fill(Cell blank) {
  for (auto& row : cells_) row.fill(blank);
}

void ScreenModel::shiftRows(int top, int bottom, bool up, Cell blank) {
  if (up) {
    for (int r = top; r < bottom; ++r) cells_[r - 1] = cells_[r];
    cells_[bottom - 1].fill(blank);
  } else {
    for (int r = bottom; r > top; --r) cells_[r - 1] = cells_[r - 2];
    cells_[top - 1].fill(blank);
  }
}

}  // namespace brugnafo
