/*
 * Maps a run-time error number to its fixed English text with one switch that keeps no state, so
 * transports can put the result straight into their messages.
 */
#include "dos/net_error_text.h"

namespace ql::dos {

std::string NetErrorText(int number) {
  switch (number) {
    case 0: return "";
    case 2: return "No such file or directory";
    case 4: return "Too many open files";
    case 9: return "Bad file number";
    case 13: return "Permission denied";
    case 22: return "Invalid argument";
    case 24: return "Too many open files";
    case 35: return "Operation would block";
    case 40: return "Message too long";
    case 47: return "Address family not supported by protocol family";
    case 53: return "Software caused connection abort";
    case 54: return "Connection reset by peer";
    case 55: return "No buffer space available";
    case 56: return "Socket is already connected";
    case 57: return "Socket is not connected";
    case 58: return "Can't send after socket shutdown";
    case 59: return "Too many references";
    case 60: return "Connection timed out";
    case 61: return "Connection refused";
    // A number outside the table still gives a text that can be traced: 12 becomes "Error 12", so
    // only 0 yields an empty string.
    default: return "Error " + std::to_string(number);
  }
}

}  // namespace ql::dos
