// The DOS forms of the client hooks (core/hooks.h). The DOS utilities have no user interface
// beyond console lines: almost every hook does nothing or answers a fixed value, so errors the
// Windows build shows in boxes stay in the error text for the utility to read and log
// (ApiGetErrorText). The real forms: the rights-table test, the video mode, the network
// login prompt on the console (credential_prompt.h), the word-processor shell macro and the
// network transports: SPX "CVB" (spx_transport.cpp), TCP/IP "IN" (tcp_transport.cpp), DECnet
// "DEC" (decnet_transport.cpp) and the named pipe "NP" (pipe_transport.cpp).
//
// A utility binds them in its hooks_<program>.cpp, taking every hook from hook_forms (which
// falls back to the no-op forms) and putting its own beside them where it wants another:
//
//     #include "dos/hook_forms.h"
//     namespace ql::core {
//     namespace qlmailrq_forms {
//     using namespace dos::hook_forms;
//     }  // a function of the same name declared here wins over the DOS form
//     #define QL_HOOK_FORM qlmailrq_forms
//     QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
//     }  // namespace ql::core
#pragma once

#include <cstdint>
#include <span>

#include "core/hooks.h"

namespace ql::dos {

// -5 with text 770 for the tables the utilities may not read or add to (6 COMMENT,
// 11 CONTROL, 12 WORDS, 14 REQUESTS), -3 for a number that is no table, else 0.
int RejectRequestType(int table);

// The rights-table test: mask AND byte (byteIndex + 4 x row) of the signed-on user's 64-byte
// rights table (context item 7); 0 for a byte outside the table or without a context.
int TestRightsTableByte(int byteIndex, int row, int mask);

namespace forms {

using core::FieldNode;
using core::TextWindow;

int GetCursorShape();
int ReadMenuKey();
int PassDocumentEventToHost(int event, std::uint32_t document, int version,
                            const std::uint8_t* argumentRecord, int flag);
int ProvideIncludeFile(const char* fileName);
int QueryClientKind();
int HasUserRight(int right);
// TestRightsTableByte, the form of the hook.
int TestRightsTable(int byteIndex, int row, int mask);
int ShowFieldPrompt(TextWindow* window, FieldNode* field, char* text, int operation);
int OpenHostTransport(const char* server, const char* path);
int IsHostTransportAvailable();
int GetVideoMode();
// "Not running under KW Shell!" on standard error: the utilities never run under the shell.
void SendShellMacro(const char* macro);
int PromptNetworkLogin(char* credentials, const char* server, int mode);

// The network transports. An open answers 0, or -1 with its text in the error text (the pipe's
// open failure is fatal -22); a transact failure is fatal -22 with its text (-2 without memory).
// The present tests of SPX, TCP/IP and the pipe redirector are asked once and kept.
int IsSpxTransportAvailable();
int IsTcpTransportAvailable();
int IsDecnetTransportAvailable();
int IsPipeTransportAvailable();
int OpenSpxTransport(const char* server, const char* path);
int OpenTcpTransport(const char* server, const char* path);
int OpenDecnetTransport(const char* server, const char* path);
int OpenPipeTransport(const char* server, const char* path);
void SendSpxRequest(std::span<std::uint8_t> block);
void SendTcpRequest(std::span<std::uint8_t> block);
void SendDecnetRequest(std::span<std::uint8_t> block);
void SendPipeRequest(std::span<std::uint8_t> block);
void CloseSpxTransport();
void CloseTcpTransport();
void CloseDecnetTransport();
void ClosePipeTransport();

}  // namespace forms

// Every hook in its DOS form: the forms above, the no-op form for the rest.
namespace hook_forms {
using namespace core::noop;
using forms::CloseDecnetTransport;
using forms::ClosePipeTransport;
using forms::CloseSpxTransport;
using forms::CloseTcpTransport;
using forms::GetCursorShape;
using forms::GetVideoMode;
using forms::HasUserRight;
using forms::IsDecnetTransportAvailable;
using forms::IsHostTransportAvailable;
using forms::IsPipeTransportAvailable;
using forms::IsSpxTransportAvailable;
using forms::IsTcpTransportAvailable;
using forms::OpenDecnetTransport;
using forms::OpenHostTransport;
using forms::OpenPipeTransport;
using forms::OpenSpxTransport;
using forms::OpenTcpTransport;
using forms::PassDocumentEventToHost;
using forms::PromptNetworkLogin;
using forms::ProvideIncludeFile;
using forms::QueryClientKind;
using forms::ReadMenuKey;
using forms::SendDecnetRequest;
using forms::SendPipeRequest;
using forms::SendShellMacro;
using forms::SendSpxRequest;
using forms::SendTcpRequest;
using forms::ShowFieldPrompt;
using forms::TestRightsTable;
}  // namespace hook_forms

}  // namespace ql::dos
