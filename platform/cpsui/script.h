// The sheet actions of a scripted session, for the active property sheet:
//
//   tab N               show page N (from 1)
//   ok | cancel | apply press the frame's button
//   choose ITEM VALUE   set tree item ITEM (its item id) to VALUE: an entry
//                       by index from 0 or by its text, or a track bar
//                       position
//   push ITEM           press the item's push button
//   extpush ITEM        press the item's extended push button
//   about               press the tree's About button
//
// Each is carried out as the user would (a click, a drag) through the
// window system's host API.
#pragma once

#include <string>
#include <vector>

namespace zephra::cpsui {

bool IsSheetAction(const std::string& verb);
// The line's words; false with the reason when the action cannot be done.
bool RunSheetAction(const std::vector<std::string>& words, std::string* error);

} // namespace zephra::cpsui
