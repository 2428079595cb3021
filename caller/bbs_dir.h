// The BBS directory: where the node's drop file and its NODES.BBS and
// PORTS.BBS lie.
#pragma once

extern char BbsDir[128];  // empty or ending in a backslash
