// The Windows build reaches the network client through the libraries CVCALLS.DLL and
// CVIPXSPX.DLL, loaded by name. Their procedures are the calls of this library under the same
// names and with the same signatures; they are listed here once, for the stand-ins that serve
// them (standins/) and for the callers that load them.
#pragma once

#include "corvanet/bindery.h"
#include "corvanet/connections.h"
#include "corvanet/core_channel.h"
#include "corvanet/drives.h"
#include "corvanet/ipx_spx.h"
#include "corvanet/login.h"
#include "corvanet/paths.h"

// clang-format off
#define QL_CVCALLS_PROCEDURES(X) \
  X(CVAttachToFileServer) X(CVDetachFromFileServer) X(CVLoginToFileServer) \
  X(CVGetDriveStatus) X(CVSetDriveBase) X(CVDeleteDriveBase) \
  X(CVGetFileServerName) X(CVGetPrimaryConnectionID) X(CVSetPrimaryConnectionID) \
  X(CVGetDefaultConnectionID) X(CVGetConnectionHandle) X(CVGetConnectionNumber) \
  X(CVGetConnectionInformation) X(CVReadPropertyValue) X(CVStripServerOffPath) \
  X(CVParsePath) X(CVGetFileServerDateAndTime)
#define QL_CVIPXSPX_PROCEDURES(X) \
  X(IPXInitialize) X(IPXOpenSocket) X(IPXCloseSocket) X(IPXGetLocalTarget) \
  X(IPXSendPacket) X(IPXListenForPacket) X(IPXCancelEvent)
// clang-format on
