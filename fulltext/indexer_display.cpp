/*
 * Writes the batch indexer's progress to the console and keeps the one pointer that decides which
 * display is in force. An installed display is not owned here; with none installed, calls go to a
 * console form built at first use.
 */
#include "fulltext/indexer_display.h"

#include <cstdio>
#include <string>

#include "fulltext/fulltext_messages.h"

namespace ql::fulltext {
namespace {

IndexerDisplay* g_display = nullptr;

void Print(const std::string& text) {
  // Many of these texts end without a line break, so without the flush they could wait in the
  // buffer.
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

std::string Clock(const std::tm& t) {
  char text[16];
  // The remainders hold each field to two digits, so the text fits its 16 bytes.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
  return text;
}

}  // namespace

void ConsoleIndexerDisplay::DocumentStarted(std::uint32_t document) {
  Print("\n" + MessageText(2102) + " " + std::to_string(document) + "     ");
}

void ConsoleIndexerDisplay::DocumentDone(long whole, int tenth) {
  Print(std::to_string(whole) + "." + std::to_string(tenth % 10) + " " + MessageText(3708) +
        "\n     " + MessageText(2214) + " ");
}

void ConsoleIndexerDisplay::ScanEnded(const std::tm& time) {
  Print("\n" + MessageText(2283) + " " + Clock(time) + " ... ");
}

void ConsoleIndexerDisplay::Idle(const std::tm&) { Print("\n     " + MessageText(2214) + " "); }

void ConsoleIndexerDisplay::Aborted() { Print("\n" + MessageText(2285) + "\n"); }

void ConsoleIndexerDisplay::ErrorsLogged(int errors, int run) {
  Print("\n\n" + std::to_string(errors) + " " + MessageText(2330) + "!\n" + MessageText(2331) +
        " inderr." + std::to_string(run) + ".");
}

IndexerDisplay& CurrentIndexerDisplay() {
  static ConsoleIndexerDisplay console;
  return g_display != nullptr ? *g_display : console;
}

// A null answer stands for the console form, so handing the answer back later restores what was in
// force.
IndexerDisplay* SetIndexerDisplay(IndexerDisplay* display) {
  IndexerDisplay* previous = g_display;
  g_display = display;
  return previous;
}

}  // namespace ql::fulltext
