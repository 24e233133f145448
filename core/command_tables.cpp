/*
 * Builds four constant int16_t tables, each on the first call of its function, and hands out a
 * pointer into a static vector that is not changed afterwards. Two of them are written as runs,
 * sets of states sharing one command list, which BuildRuns flattens into the rows that
 * CommandRowOf walks. The end markers share the number space of the entries, so no command may be
 * -1 and no state 32767.
 */
#include "core/command_tables.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace ql::core {
namespace {

// Gives head, then first..last inclusive, then tail: Join({84}, 149, 152) is 84, 149, 150, 151,
// 152. A first above last adds nothing.
std::vector<int> Join(std::initializer_list<int> head, int first, int last, std::initializer_list<int> tail = {}) {
  std::vector<int> out(head);
  for (int c = first; c <= last; ++c) out.push_back(c);
  out.insert(out.end(), tail);
  return out;
}

// Several states share one list of commands; each state still gets a row of its own.
struct StateRun {
  std::vector<int> states;
  std::vector<int> commands;
};

// A run with no commands still writes its rows, as state and -1, so a lookup can tell an empty row
// from a state without one.
std::vector<std::int16_t> BuildRuns(const std::vector<StateRun>& runs) {
  std::vector<std::int16_t> out;
  for (const StateRun& r : runs)
    for (int state : r.states) {
      out.push_back(static_cast<std::int16_t>(state));
      for (int c : r.commands) out.push_back(static_cast<std::int16_t>(c));
      out.push_back(kCommandRowEnd);
    }
  out.push_back(kCommandTableEnd);
  return out;
}

const std::vector<int> kListStates = Join({19, 20, 22, 23, 24, 30, 31, 35, 36, 41}, 44, 59, {62, -2, -3});

}  // namespace

const std::int16_t* ProfileItemTable() {
  static const auto table = [] {
    std::vector<std::int16_t> out;
    auto pair = [&](int entry, int item) {
      out.push_back(static_cast<std::int16_t>(entry));
      out.push_back(static_cast<std::int16_t>(item));
    };
    // Entry 0 also stands in the closing pair {0, -2}, so a reader must look for the end in the
    // item, not in the entry. Entries 1 to 32 map to items 3 to 34; from 33 on the items follow no
    // formula and are listed.
    pair(0, 1);
    for (int entry = 1; entry <= 32; ++entry) pair(entry, entry + 2);
    const std::array<int, 8> rest = {38, 39, 41, 42, 40, kNoProfileItem, 43, kNoProfileItem};
    for (std::size_t i = 0; i < rest.size(); ++i) pair(33 + static_cast<int>(i), rest[i]);
    out.push_back(0);
    out.push_back(kProfileItemsEnd);
    return out;
  }();
  return table.data();
}

const std::int16_t* StateCommandTable() {
  static const auto table = BuildRuns({
      {{16}, Join({84, 87, 89, 145, 149, 150, 151, 152, 153, 154, 97, 161, 92, 91, 144}, 98, 105)},
      {{17, 18, 27, 32, 37}, {144}},
      {kListStates, {145, 149, 150, 151, 152, 153}},
      {{26, 33}, Join({}, 149, 153)},
      {{38}, Join({84}, 149, 152)},
      {{39}, {155, 144}},
      {{21, 34, 42, 43, 60}, {}},
      {{-4}, {145, 93, 16}},
      {{-5}, {84, 94, 16}},
      {{-6}, {84, 93, 174, 175, 16}},
      {{-7}, {84, 16}},
  });
  return table.data();
}

// A flat list with no state in front and no 32767 behind it, so CommandRowOf must not be used on
// it.
const std::int16_t* RightCommandTable() {
  static const auto table = [] {
    std::vector<std::int16_t> out;
    for (int c : Join({16, 17, 33, 19, 20, 23, 21, 22, 24, 26, 27, 30, 31, 32, 35, 36, 41, 62, 42, 43}, 44, 59,
                      {60, 106, 107, 108, 115, 116}))
      out.push_back(static_cast<std::int16_t>(c));
    out.push_back(kCommandRowEnd);
    return out;
  }();
  return table.data();
}

const std::int16_t* DocumentCommandTable() {
  static const auto table = BuildRuns({
      {{16}, {80, 81, 82, 83, 85, 86, 146, 147, 148, 156, 95, 163, 90, 162, 154, 158, 159, 96, 38}},
      {{18}, {155}},
      {Join({19, 20, 22, 23, 24, 30, 35, 36, 41}, 44, 59, {62}), {146, 147, 148}},
      {{21, 39, 42, 43, 60, 92}, {146}},
      {{26}, {81, 148}},
      {{31}, {146, 147, 148, 155}},
      {{32, 37}, {146, 155}},
      {{33, -2, -3}, {146, 148}},
      {{38}, {145, 85, 86, 146, 147, 148, 156}},
      {{-4}, {83}},
      {{-5, -6, -7}, {86, 156, 85}},
      {{17, 27, 34}, {}},
  });
  return table.data();
}

// Returns the first row that matches, so a state belongs in one run per table. An empty row
// answers a non-null pointer with count 0: state 21 does so in table 46, while state 92, which has
// no row there, answers null.
const std::int16_t* CommandRowOf(const std::int16_t* table, int state, int* count) {
  *count = 0;
  if (table == nullptr) return nullptr;
  const std::int16_t* p = table;
  while (*p != kCommandTableEnd) {
    const std::int16_t rowState = *p++;
    const std::int16_t* commands = p;
    while (*p != kCommandRowEnd) ++p;
    if (rowState == state) {
      *count = static_cast<int>(p - commands);
      return commands;
    }
    // Steps over the row's -1, so that p stands on the next row's state or on the table's end.
    ++p;
  }
  return nullptr;
}

}  // namespace ql::core
