/*
 * Cuts a template into tokens, one for each call. NextTemplateToken looks at the character under
 * the caller's position: ordinary text becomes a literal run, a stop character selects the token's
 * kind, and ReadCode or ReadInclude takes the rest of a code or an include. They advance a local
 * cursor, which is copied to the caller's position once the token is whole. At the end of the
 * buffer the position stays put.
 */
#include "storage/template_tokens.h"

#include "storage/text_case.h"

namespace ql::storage {
namespace {

constexpr std::string_view kGeneralCodes =
    ".AD.A.EC.E.FC.FR.FD.F.I.IN.M.NB.N.O.PF.PD.P.Q.SC.SR.SD.SFA.S.TMP.TD.T.VB.VA.V.UD.UA.U.D.LD.L."
    "D.B.R.R[.H.J.Q.C.W.G.GD.UC.UCD.UR.URD.SE.01D.02D.03D.04D.05D.06D.07D.08D.09D.10D.11D.12D.13D."
    "14D.15D.16D.01.02.03.04.05.06.07.08.09.10.11.12.13.14.15.16.1D.2D.3D.4D.5D.6D.7D.8D.9D.1.2.3."
    "4.5.6.7.8.9.&.%.DOS.WIN.DR.DC.DD.DL";
constexpr std::string_view kLocationCodes =
    ".A.D.L.S.T.U.UC.N.NB.V.VB.01.02.03.04.05.06.07.08.09.10.11.12.13.14.15.16.1.2.3.4.5.6.7.8.9";

constexpr std::string_view kLiteralStops = "%#@[]^~";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A match needs only the beginning of an entry: "SF" is found because of ".SFA". ReadCode depends
// on this to grow a code one character at a time.
bool InList(std::string_view list, const std::string& code) {
  return list.find("." + code) != std::string_view::npos;
}

void ReadCode(std::string_view buffer, std::size_t& at, TemplateToken& token,
              TemplateCallType callType) {
  const std::string_view list = CodeListOf(callType);
  std::string code;
  if (at < buffer.size()) {
    code.push_back(UpperByte(buffer[at++]));
    // A second digit is taken at once, so "%12" is code 12 and not code 1 with profile index 2.
    if (IsDigit(code[0]) && at < buffer.size() && IsDigit(buffer[at]))
      code.push_back(buffer[at++]);
  }
  if (!code.empty() && !InList(list, code)) {
    token.kind = 0;  // not a code: the percent sign goes, the characters stay
    token.text = code;
    return;
  }
  token.kind = '%';
  // Grow to the longest prefix in the list. A dot never joins a code ("%N.DOC" is N and
  // the text ".DOC"): the list's separators would otherwise match.
  while (!code.empty() && at < buffer.size() && buffer[at] != '.' &&
         InList(list, code + UpperByte(buffer[at])))
    code.push_back(UpperByte(buffer[at++]));
  token.text = code;
  if (code.empty() || code[0] == 'R') return;

  // "%N2#08" gives code N, profile index 2 and width 0 * 10 + 8 = 8. A '#' with no digit behind it
  // is left for the next token.
  if (at < buffer.size() && IsDigit(buffer[at])) token.profileIndex = buffer[at++] - '0';
  if (at + 1 < buffer.size() && buffer[at] == '#' && IsDigit(buffer[at + 1])) {
    ++at;
    token.width = buffer[at++] - '0';
    if (at < buffer.size() && IsDigit(buffer[at])) token.width = token.width * 10 + (buffer[at++] - '0');
  }
}

void ReadInclude(std::string_view buffer, std::size_t& at, TemplateToken& token) {
  token.kind = '^';
  if (at < buffer.size() && buffer[at] == '%') {
    ++at;
    token.includeIsEnvironment = true;
    // The stop character stays unread, and the name may come out empty. Names of variables are
    // upper-cased; file names below keep their case.
    while (at < buffer.size() && std::string_view(" %@./").find(buffer[at]) == std::string_view::npos)
      token.includeName.push_back(UpperByte(buffer[at++]));
    return;
  }
  while (at < buffer.size() && std::string_view(" %[]#@^~").find(buffer[at]) == std::string_view::npos)
    token.includeName.push_back(buffer[at++]);
}

}  // namespace

std::string_view CodeListOf(TemplateCallType callType) {
  return callType == TemplateCallType::kLocation ? kLocationCodes : kGeneralCodes;
}

int NextTemplateToken(std::string_view buffer, std::size_t& position, TemplateToken& token,
                      TemplateCallType callType) {
  token = TemplateToken{};
  std::size_t at = position;
  if (at >= buffer.size()) return -1;

  const char c = buffer[at];
  if (kLiteralStops.find(c) == std::string_view::npos) {
    while (at < buffer.size() && token.text.size() < kMaxTokenText &&
           kLiteralStops.find(buffer[at]) == std::string_view::npos)
      token.text.push_back(buffer[at++]);
    position = at;
    return 0;
  }

  ++at;
  switch (c) {
    case '%':
      ReadCode(buffer, at, token, callType);
      break;
    case '#':
      token.kind = 0;
      token.text = "#";
      if (at < buffer.size() && buffer[at] == '#') ++at;
      break;
    case '^':
      if (at < buffer.size() && buffer[at] == '^') {
        // Kind '^' also marks an include; only the escape fills text, so text tells the two apart.
        token.kind = '^';
        token.text = "^";
        ++at;
      } else {
        ReadInclude(buffer, at, token);
      }
      break;
    default:  // @ [ ] ~
      token.kind = c;
      if (at < buffer.size() && buffer[at] == c) {
        token.text = std::string(1, c);
        ++at;
      }
      break;
  }
  position = at;
  return 0;
}

}  // namespace ql::storage
