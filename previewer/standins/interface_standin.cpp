/*
 * Serves three functions as ordinals 16, 51 and 13 of the module VEVUV, each of which writes a
 * transcript line and returns an answer. Only the answer of ordinal 16 can vary, and it is read
 * from the environment at each call.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/winsys/module_loader.h"
#include "platform/winsys/ui_script.h"
#include "previewer/standins/standins.h"

namespace ql::previewer::standins {

namespace {

// Unset, empty or non-numeric text gives 0.
int AnswerOfOrdinal16() {
  const char* value = std::getenv("QL_VEVUV_ANSWER");
  return value && *value ? std::atoi(value) : 0;
}

// A null token is recorded as an empty one.
int CheckHandBack(const char* token) {
  const int answer = AnswerOfOrdinal16();
  winsys::WriteTranscript("vevuv 16 token=" + winsys::QuoteUiText(token ? token : "") +
                          " answer=" + std::to_string(answer));
  return answer;
}

int PrepareHandBack() {
  winsys::WriteTranscript("vevuv 51 answer=0");
  return 0;
}

int HandBackDocument(std::int32_t number, int a, int b, int c, int d) {
  winsys::WriteTranscript("vevuv 13 " + std::to_string(number) + " " + std::to_string(a) + " " + std::to_string(b) +
                          " " + std::to_string(c) + " " + std::to_string(d) + " answer=0");
  return 0;
}

}  // namespace

void RegisterInterfaceStandIn() {
  winsys::RegisterModule("VEVUV", {{"", 16, winsys::AsFarProc(&CheckHandBack)},
                                   {"", 51, winsys::AsFarProc(&PrepareHandBack)},
                                   {"", 13, winsys::AsFarProc(&HandBackDocument)}});
}

}  // namespace ql::previewer::standins
