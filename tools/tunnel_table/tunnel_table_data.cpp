// The tunnel table, embedded as read-only data from the file the generator
// wrote at build time (XOL_TUNNEL_TABLE_FILE), not compiled from source. The
// generator writes exactly 768 x 1024 cells or fails the build, and a test
// checks the table the library holds.
#include "warp/tunnel_table.h"

asm(R"(
    .section .rodata
    .balign 64
    .globl tunnelTable
    .hidden tunnelTable
    .type tunnelTable, @object
tunnelTable:
    .incbin ")" XOL_TUNNEL_TABLE_FILE R"("
    .size tunnelTable, . - tunnelTable
    .previous
)");
