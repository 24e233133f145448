/*
 * Maps item, field and command numbers to string ids by plain arithmetic and a short list of
 * exceptions, keeps no state, and answers 0 for a number out of range.
 */
#include "core/dictionary_ids.h"

namespace ql::core {
namespace {

constexpr int kLastLabelItem = 343;
constexpr int kLastPromptField = 286;
constexpr int kFirstPromptId = 2710;
constexpr int kLastHelpCommand = 202;
constexpr int kHelpIdBase = 3200;

}  // namespace

int FieldLabelId(int item) {
  if (item < 1 || item > kLastLabelItem) return 0;
  switch (item) {
    case 36: return 282;
    case 40: return 36;
    case 41: return 40;
    case 42: return 41;
    case 43: return 42;
    case 64: return 0;
    default: return item;
  }
}

int FieldPromptId(int field) {
  if (field < 1 || field > kLastPromptField || field == 2) return 0;
  // Field 2 takes up no id, so field 3 follows field 1 directly: 2710 - 2 + 3 = 2711.
  return field == 1 ? kFirstPromptId : kFirstPromptId - 2 + field;
}

int CommandHelpId(int command) {
  if (command < 1 || command > kLastHelpCommand) return 0;
  return kHelpIdBase + command;
}

int ItemStringId(int /*item*/) { return 0; }

}  // namespace ql::core
