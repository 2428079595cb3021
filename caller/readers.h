// The drop-file readers, one per family of BBS formats. Each fills the
// CallerRecord and returns 0 on success, anything else on failure.
#pragma once

#include <cstdint>

#include "caller/drop_file_line.h"

enum class DorinfoVariant { Qbbs, Rbbs };
enum class PcboardLayout { Older, Version14 };

// DORINFOn.DEF; RBBS also reads the node's record in MESSAGES first.
int ReadDorinfo(int16_t node, DorinfoVariant variant);
// PCBOARD.SYS, a 128-byte binary record.
int ReadPcboardSys(int16_t node, PcboardLayout layout);
// CALLINFO.BBS.
int ReadCallinfo(int16_t node);
// DOOR.SYS.
int ReadDoorSys(int16_t node);
// CHAIN.TXT.
int ReadChainTxt(int16_t node);
// DOOR32.SYS; also says where the caller's line is.
int ReadDoor32Sys(int16_t node, DropFileLine* line);
// SFDOORS.DAT, SFMAIN.DAT, SFMESS.DAT or SFFILE.DAT.
int ReadSpitfire(int16_t node, const char* fileName);

// The DORINFO node character of a node: '0'-'9', 'A'-'Z'; 0 for a node
// outside 0..35, which has no DORINFO file.
char DorinfoNodeChar(int16_t node);
