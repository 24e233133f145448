// The emulated resident network client of the workstation, in one of its two forms:
//
//   [corvanet] client = shell       the DOS shell: network functions of interrupt 21h
//   [corvanet] client = requester   the DOS requester: a far entry point found with interrupt
//                                   2Fh AX = 7A20h (AX comes back 0, ES:BX is the entry), plus
//                                   the DOS shell's station-number call and, as a network
//                                   redirector, DOS functions 5F02h to 5F04h
//   [corvanet] client = none        (the default) neither
//
// Both reach file servers with the core requests of core_wire.h. The servers the workstation
// can find by name are `server = NAME NET:NODE:SOCKET` lines; the first is attached when the
// client loads (the shell puts it in slot 1 and makes it primary). Other settings:
// shell-version = MAJOR.MINOR.REVISION (default 4.0.0), requester-version = MAJOR.MINOR
// (default 1.20), and timeout-ms and retries of core_wire.h.
//
// DOS shell functions (AL answers 0 or a completion byte unless said otherwise; "carry" means
// the carry flag with the failure in AX):
//   DCh        station number: AL the connection number on the default server, CX its two
//              decimal digits in ASCII (never 0 while the shell is loaded)
//   B301h      security settings out in CX and DX; B304h sets them from CX and DX
//   B302h      DL connection, DS:SI the 24 bytes of a login (password hash and login key)
//   B306h      DL connection (0: the default): renegotiates the security settings with it
//   E2h        directory request (core function 22): DS:SI request = u16 length (low byte
//              first) and that many bytes; ES:DI reply = u16 room (low byte first) and room
//   E900h      DX drive (0 = A): AL its directory handle, AH its flags (80h local, 01h
//              permanent network drive, 02h temporary, 0 free)
//   E905h      BX drive (1 = A), DS:DX "VOL:PATH": maps the drive on the preferred connection
//   E907h      BX drive (1 = A): AL the number of directory levels below the drive's root
//   EA01h      ES:DI 40-byte buffer for the system names; BH, BL, CL the shell's version
//   EF00h-EF04h  ES:SI the drive handle, drive flag, drive connection, connection id and
//              server name tables (layouts in the network library)
//   F000h/F001h  set (DL) / get (AL) the preferred connection; F004h/F005h the primary
//   F100h/F101h  DL slot: attach to the address the slot's entry holds / detach
//   F2xxh      core request function xx on the preferred connection (else the primary, else
//              the first): DS:SI request, CX its length, ES:DI reply, DX its room; CX
//              answers the reply's length; carry with 880Fh (no connection), 8870h (a reply
//              longer than the room), 8871h (no answer)
//   3Bh        change directory on a mapped drive (other drives go on to DOS)
//
// Requester functions (module, function; AX answers 0 or a code):
//   16,4 / 16,6   allocate / free a connection entry: CX the handle
//   16,5          CX handle: 0 when in use, 8801h when not
//   16,7          BH item, CX handle, ES:DI out: items 3, 4 one byte; 8 two bytes (major,
//                 minor); 17 twelve bytes (the server's address); 1, 13, 15 a word
//   16,8          BH item, CX handle, DX value (items 1, 3, 4, 15)
//   16,10         BX index from 1: CX the handle; 8801h past the last
//   16,13         CX handle, ES:DI 48 bytes: the server's name
//   16,14         DS:SI server name: CX the handle; 8801h when not attached
//   16,15         CX the number of connections
//   16,16         CX handle: DX the special word (0)
//   32,6          core request: AX function, BX and DS:SI request fragments, CX handle, DX and
//                 ES:DI reply fragments (6 bytes each: far pointer, u16 length); CX answers
//                 the reply's length; a completion byte c answers 8900h + c
//   48,4 / 48,5   DS:SI server name, CX handle: attach / detach
//   48,8          DS:SI object name, ES:DI password, BX object type, CX handle: keyed login
//   48,16         AL 1 get (CX, DX), 4 set (CX, DX), 6 renegotiate (CX handle), 2 CX handle
//                 and DS:SI the 24 bytes of a login
//   50,12         CX handle: marks the connection in use
//   64,1          BH, BL the requester's version
//   64,8          DS:SI "X:", ES:DI 512 bytes: the remote name "\\SERVER\VOL\DIR" at 0 and the
//                 directory below it at 256; 883Ch for a drive that is not redirected
//   67,4          BX 1: CX the primary connection (0 none); BX 2: CX becomes primary
//   67,9          AL the letter of the first network drive
//
// Redirection (requester): 5F03h BL 4, CX user value, DS:SI "X:", ES:DI "\\SERVER\VOL\DIR";
// carry with 3 (no such directory), 53 (server not attached), 85 (drive already redirected).
// 5F04h DS:SI "X:". 5F02h BX index: DS:SI local name (16), ES:DI remote name (128), CX user.
#pragma once

#include "platform/net/netconf.h"

namespace ql::net {

void InstallCorvanetClient(const NetConfig& config);
void RemoveCorvanetClient();

}  // namespace ql::net
